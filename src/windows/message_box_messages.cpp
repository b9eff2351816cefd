#include "runtime/win32/message_box_messages.h"

#include "runtime/win32/controls.h"

namespace tippomat::win32 {

void MessageBoxMessages::tell(std::u16string_view text) {
    MessageBoxW(owner_, wide(text).c_str(), L"Tippomat", MB_OK | MB_ICONWARNING);
}

}  // namespace tippomat::win32

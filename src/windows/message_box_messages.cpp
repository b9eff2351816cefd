#include "windows/message_box_messages.h"

#include "windows/controls.h"

namespace tippomat::win32 {

void MessageBoxMessages::tell(std::u16string_view text) {
    MessageBoxW(owner_, wide(text).c_str(), L"Tippomat", MB_OK | MB_ICONWARNING);
}

}  // namespace tippomat::win32

#include "windows/message_box_messages.h"

#include "window/texts.h"
#include "windows/controls.h"

namespace tippomat::win32 {

void MessageBoxMessages::tell(std::u16string_view text) {
    MessageBoxW(owner_, wide(text).c_str(), wide(texts::kCaption).c_str(), MB_OK | MB_ICONWARNING);
}

}  // namespace tippomat::win32

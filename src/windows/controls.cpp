#include "windows/controls.h"

#include <commctrl.h>

#include <algorithm>

namespace tippomat::win32 {

std::wstring wide(std::u16string_view text) { return {text.begin(), text.end()}; }

std::u16string windowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    if (length <= 0) {
        return {};
    }
    std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, buffer.data(), length + 1);
    return {buffer.begin(), buffer.begin() + std::max(copied, 0)};
}

std::u16string EditBox::text() const { return windowText(window_); }

void EditBox::setText(std::u16string_view text) {
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(window_, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    SetWindowTextW(window_, wide(text).c_str());
    // SetWindowText puts the caret at the start; typing on after a trimmed
    // character should go on where it stopped.
    const auto length = static_cast<DWORD>(GetWindowTextLengthW(window_));
    const DWORD caret = std::min(end, length);
    SendMessageW(window_, EM_SETSEL, caret, static_cast<LPARAM>(caret));
}

std::u16string StaticLabel::caption() const { return windowText(window_); }

namespace {

// Screen readers hear of a new caption as the control's new name; the key
// label's name comes from its caption too.
void announceNameChange(HWND window) {
    NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, window, OBJID_CLIENT, CHILDID_SELF);
}

}  // namespace

void StaticLabel::setCaption(std::u16string_view caption) {
    SetWindowTextW(window_, wide(caption).c_str());
    announceNameChange(window_);
}

std::u16string PushButton::caption() const { return windowText(window_); }

void PushButton::setCaption(std::u16string_view caption) {
    SetWindowTextW(window_, wide(caption).c_str());
    announceNameChange(window_);
}

bool PushButton::enabled() const { return IsWindowEnabled(window_) != FALSE; }

void PushButton::setEnabled(bool enabled) { EnableWindow(window_, enabled ? TRUE : FALSE); }

void PushButton::setToolTip(std::u16string_view text) {
    if (text == toolTip_) {
        return;
    }
    const bool had = !toolTip_.empty();
    toolTip_ = text;
    if (tips_ == nullptr) {
        if (text.empty()) {
            return;
        }
        tips_ = CreateWindowExW(
            WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, GetParent(window_), nullptr,
            reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window_, GWLP_HINSTANCE)), nullptr);
        if (tips_ == nullptr) {
            return;
        }
    }
    // The button is the tool; the control watches its mouse messages itself.
    std::wstring wideText = wide(text);
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = GetParent(window_);
    tool.uId = reinterpret_cast<UINT_PTR>(window_);
    tool.lpszText = wideText.data();  // copied by the control
    if (text.empty()) {
        SendMessageW(tips_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    } else if (had) {
        SendMessageW(tips_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    } else {
        SendMessageW(tips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

}  // namespace tippomat::win32

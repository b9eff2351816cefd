#include "windows/child_controls.h"

#include <cmath>

#include "windows/controls.h"
#include "windows/window_metrics.h"

namespace tippomat::win32 {
namespace {

// Child window ids: 100 + the control's place in ControlId, clear of the ids
// that dialog keys stand for (IDOK 1, IDCANCEL 2).
constexpr int kFirstChildId = 100;

int childIdOf(ControlId id) { return kFirstChildId + static_cast<int>(id); }

std::size_t slot(ControlId id) { return static_cast<std::size_t>(id); }

struct ControlClass {
    const wchar_t* className;
    DWORD style;
    DWORD exStyle;
};

ControlClass controlClass(const ControlDescription& c) {
    DWORD style = WS_CHILD | WS_VISIBLE;
    if (!c.enabled) {
        style |= WS_DISABLED;
    }
    if (takesFocus(c.id)) {
        style |= WS_TABSTOP;
    }
    switch (c.kind) {
        case ControlKind::Label:
            return {L"STATIC", style | SS_NOPREFIX | (c.centred ? SS_CENTER : SS_LEFT), 0};
        case ControlKind::TextBox:
            return {L"EDIT", style | ES_AUTOHSCROLL | (c.centred ? ES_CENTER : ES_LEFT),
                    WS_EX_CLIENTEDGE};
        case ControlKind::Button:
            return {L"BUTTON", style | BS_PUSHBUTTON | (c.centred ? BS_CENTER : 0), 0};
        case ControlKind::Timer:
            break;
    }
    return {nullptr, 0, 0};
}

// The labels' and text boxes' font at this DPI, from the description.
OwnedFont createTextFont(const FontDescription& font, UINT dpi) {
    const int height = -static_cast<int>(std::lround(font.points * dpi / 72.0));
    return OwnedFont(CreateFontW(
        height, 0, 0, 0, font.weight, font.italic ? TRUE : FALSE, font.underline ? TRUE : FALSE,
        font.strikeout ? TRUE : FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
        DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, wide(font.face).c_str()));
}

}  // namespace

ChildControls::ChildControls(HWND parent, HINSTANCE instance) {
    // Windows adds each new child at the bottom of the z-order, so creating
    // them in this order makes the z-order the tab order.
    for (const ControlId id : creationOrder()) {
        const ControlDescription& c = controlDescription(id);
        const ControlClass cls = controlClass(c);
        // The control's id travels in the menu handle parameter.
        const auto menu = reinterpret_cast<HMENU>(static_cast<INT_PTR>(childIdOf(id)));
        const HWND child = CreateWindowExW(cls.exStyle, cls.className, wide(c.text).c_str(),
                                           cls.style, 0, 0, 0, 0, parent, menu, instance, nullptr);
        if (c.kind == ControlKind::TextBox) {
            // No limit of its own: 0 lifts the default of 32,767 characters.
            SendMessageW(child, EM_SETLIMITTEXT, 0, 0);
        }
        windows_[slot(id)] = child;
    }
}

void ChildControls::layout(UINT dpi) {
    OwnedFont textFont = createTextFont(form1Description().textFont, dpi);
    // The buttons' font: the system's default GUI font, scaled when this
    // monitor's DPI differs from the one it was made for.
    const auto stock = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    OwnedFont dialogFont;
    if (const UINT made = systemDpi(); made != dpi) {
        LOGFONTW logical{};
        GetObjectW(stock, sizeof(logical), &logical);
        logical.lfHeight = MulDiv(logical.lfHeight, static_cast<int>(dpi), static_cast<int>(made));
        dialogFont.reset(CreateFontIndirectW(&logical));
    }

    const auto px = [dpi](int twips) { return twipsToPixels(twips, static_cast<int>(dpi)); };
    for (const ControlId id : creationOrder()) {
        const ControlDescription& c = controlDescription(id);
        const HWND child = windows_[slot(id)];
        SetWindowPos(child, nullptr, px(c.twips.left), px(c.twips.top), px(c.twips.width),
                     px(c.twips.height), SWP_NOZORDER | SWP_NOACTIVATE);
        const HFONT font = c.font == ControlFont::Dialog ? (dialogFont ? dialogFont.get() : stock)
                                                         : textFont.get();
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    // The old fonts go once no control uses them any more.
    textFont_ = std::move(textFont);
    dialogFont_ = std::move(dialogFont);
}

HWND ChildControls::window(ControlId id) const { return windows_[slot(id)]; }

const ControlDescription* ChildControls::controlOf(HWND child) const {
    if (child == nullptr) {
        return nullptr;
    }
    for (const ControlDescription& c : form1Description().controls) {
        if (windows_[slot(c.id)] == child) {
            return &c;
        }
    }
    return nullptr;
}

const ControlDescription* ChildControls::controlOf(int childId) const {
    for (const ControlDescription& c : form1Description().controls) {
        if (c.kind != ControlKind::Timer && childIdOf(c.id) == childId) {
            return &c;
        }
    }
    return nullptr;
}

}  // namespace tippomat::win32

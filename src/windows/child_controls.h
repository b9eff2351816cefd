#pragma once

#include <windows.h>

#include <array>

#include "window/window_description.h"
#include "windows/owned_handles.h"

namespace tippomat::win32 {

// Form1's visible controls as child windows of the main window, built from
// the window description: created in its creation order, so that the z-order
// that Tab and Shift+Tab walk is its tab order, with its tab stops marked,
// each placed and given its font at the window's DPI.
class ChildControls {
public:
    ChildControls(HWND parent, HINSTANCE instance);
    ChildControls(const ChildControls&) = delete;
    ChildControls& operator=(const ChildControls&) = delete;

    // Places and sizes every control and sets its font for this DPI.
    void layout(UINT dpi);

    [[nodiscard]] HWND window(ControlId id) const;
    // The described control that a child window is, or nullptr.
    [[nodiscard]] const ControlDescription* controlOf(HWND child) const;
    // The described control that a WM_COMMAND control id names, or nullptr.
    [[nodiscard]] const ControlDescription* controlOf(int childId) const;

private:
    std::array<HWND, std::tuple_size_v<decltype(WindowDescription::controls)>> windows_{};
    OwnedFont textFont_;
    OwnedFont dialogFont_;  // empty while the stock font is the right size
};

}  // namespace tippomat::win32

#pragma once

#include <windows.h>

#include "window/window_description.h"
#include "windows/child_controls.h"

namespace tippomat::win32 {

// What screen readers get from the window's controls through Microsoft
// Active Accessibility, and through UI Automation, which reads controls that
// answer MSAA from their MSAA object. Each control answers WM_GETOBJECT with
// an object of its own that asks the system's standard object for
// everything but its role, its name, its description and its label: the
// bound fields say what goes in them (the standard object would name them
// "Alle" and "bis" after the text before them), the key label names the
// key and points to "Taste" (accNavigate with the relations that screen
// readers ask for: labelled by, label for). The main window's client area
// gives its controls in the order of the sentence they form, as do the
// controls' next and previous; the standard objects follow the z-order,
// which is the tab order. Nothing of it shows.
//
// The objects travel to the screen reader marshalled by COM: the window's
// thread enters a single-threaded COM apartment at the first question, and
// leaves it with this object. A desktop without a screen reader never
// starts COM for the window.
class ControlAccessibility {
public:
    ControlAccessibility(HWND main, const ChildControls& controls);
    ~ControlAccessibility();
    ControlAccessibility(const ControlAccessibility&) = delete;
    ControlAccessibility& operator=(const ControlAccessibility&) = delete;

    // The answer to WM_GETOBJECT for the client area of the main window or
    // of one of its controls; 0 leaves the question to the system.
    LRESULT answerGetObject(HWND window, WPARAM wParam);

private:
    HWND main_;
    const ChildControls& controls_;
    bool inApartment_ = false;
};

}  // namespace tippomat::win32

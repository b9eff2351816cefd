#pragma once

#include <windows.h>

#include "runtime/win32/child_controls.h"
#include "window/window_description.h"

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
// The thread must be in a single-threaded COM apartment (see ComApartment):
// the objects travel to the screen reader marshalled by COM.
class ControlAccessibility {
public:
    ControlAccessibility(HWND main, const ChildControls& controls);
    ~ControlAccessibility();
    ControlAccessibility(const ControlAccessibility&) = delete;
    ControlAccessibility& operator=(const ControlAccessibility&) = delete;

private:
    HWND main_;
    const ChildControls& controls_;
};

// The window thread's COM apartment, for as long as the window lives.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool entered_ = false;
};

}  // namespace tippomat::win32

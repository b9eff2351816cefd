#pragma once

class QWidget;

namespace tippomat::qt {

// What screen readers get from the window through Qt's accessibility layer
// (AT-SPI on Linux), beyond what Qt's widgets tell of themselves: the window
// announced as a frame titled with its caption, its controls walked in the
// order of the sentence they form, the bound fields named by what goes in
// them, the key label named by the key and labelled by "Taste". Nothing of it
// shows on the screen. The window and its controls are known by their object
// names: "Form1" and the controls' names in the window description.

// The window's own presentation. Call first thing, before the window has
// children: Qt settles how it presents an object the first time it is asked.
void presentAsMainWindow(QWidget& window);

// Each control's name, description and label relation. Call once the
// controls exist, before the window is shown.
void describeControls(QWidget& window);

// A control's accessible name after its shown text changed: the key label's
// name follows its caption (Qt tells screen readers of the change).
void shownTextChanged(QWidget& control);

}  // namespace tippomat::qt

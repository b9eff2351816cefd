#pragma once

class QAbstractButton;

namespace tippomat::qt {

// Enter (Return or the keypad's Enter) on the focused button presses it, as
// Space does, without the button becoming a default button (which would
// change how it is drawn). A held Enter presses it once.
void pressOnEnter(QAbstractButton& button);

}  // namespace tippomat::qt

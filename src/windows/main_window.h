#pragma once

#include <windows.h>

namespace tippomat::win32 {

// Builds Form1's window from the window description, shows it centred on the
// screen and runs its event loop until the window is closed. Returns the
// program's exit code.
int runForm1(HINSTANCE instance, int showCommand);

}  // namespace tippomat::win32

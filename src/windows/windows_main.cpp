// The Windows program: the main window and its event loop. No command line.

#include <windows.h>

#include "windows/main_window.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int showCommand) {
    return tippomat::win32::runForm1(instance, showCommand);
}

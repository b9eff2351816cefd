#pragma once

#include <windows.h>

namespace tippomat::win32 {

// DPI-aware metrics. The per-monitor functions came with Windows 10 1607;
// on older systems these fall back to the system DPI.

[[nodiscard]] UINT windowDpi(HWND window);
[[nodiscard]] UINT systemDpi();

// The window rectangle (from 0,0) around a client area of this size.
[[nodiscard]] RECT frameAround(int clientWidth, int clientHeight, DWORD style, DWORD exStyle,
                               UINT dpi);

[[nodiscard]] int systemMetric(int index, UINT dpi);

}  // namespace tippomat::win32

#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace tippomat::win32 {

// Windows keeps the keys of a program out of the windows of programs at a
// higher integrity level (a program run as administrator, say) without any
// sign: SendInput takes them, and they vanish.

// The integrity level (SECURITY_MANDATORY_MEDIUM_RID, ..._HIGH_RID, ...) of
// the process; none when it cannot be read.
[[nodiscard]] std::optional<DWORD> integrityLevelOf(HANDLE process);

// Of the process that owns the window; none when it cannot be read.
[[nodiscard]] std::optional<DWORD> integrityLevelOfWindow(HWND window);

// The message for the user when keys sent at our level `own` cannot reach
// the foreground window at its level `foreground`; empty when they can, and
// when a level is unknown: a process may refuse to tell (some games guard
// theirs), and the keys then go as they always did.
[[nodiscard]] std::u16string privilegeProblem(std::optional<DWORD> foreground,
                                              std::optional<DWORD> own);

}  // namespace tippomat::win32

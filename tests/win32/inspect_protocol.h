#pragma once

// How the inspector asks its hook, loaded into Tippomat's process, for what
// only that process can see (fonts, icons, DPI awareness): it sends the
// request message to the main window with its own window in wParam, and the
// hook answers with WM_COPYDATA holding UTF-16 text, one "key value" per line.

#define TIPPOMAT_INSPECT_REQUEST L"TippomatInspectRequest"
#define TIPPOMAT_INSPECT_HOOK_PROC "InspectHookProc"

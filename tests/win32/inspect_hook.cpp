// Loaded into Tippomat's process by the inspector's WH_CALLWNDPROC hook.
// Reports what a window handle alone does not tell another process: the
// fonts of the controls, the window's icons, the DPI and DPI awareness, the
// version of the common controls in use, the controls' tooltips, and their
// MSAA objects as Tippomat's own thread hands them out.

#include <windows.h>
#include <commctrl.h>
#include <psapi.h>
#include <shlwapi.h>

#include <cwchar>

#include <sstream>
#include <string>

#include "inspect_protocol.h"
#include "msaa_reader.h"

namespace {

template <typename Function>
Function exported(const wchar_t* module, const char* name) {
    const HMODULE handle = GetModuleHandleW(module);
    return handle == nullptr
               ? nullptr
               : reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
}

void font(std::wostringstream& out, const wchar_t* key, HFONT handle) {
    LOGFONTW logical{};
    if (handle == nullptr || GetObjectW(handle, sizeof(logical), &logical) == 0) {
        out << key << L" none\n";
        return;
    }
    // The face GDI really chose for it.
    wchar_t realized[LF_FACESIZE] = L"";
    const HDC dc = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, handle);
    GetTextFaceW(dc, LF_FACESIZE, realized);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    out << key << L' ' << logical.lfHeight << L'|' << logical.lfWeight << L'|'
        << int{logical.lfItalic} << L'|' << int{logical.lfUnderline} << L'|'
        << int{logical.lfStrikeOut} << L'|' << int{logical.lfCharSet} << L'|' << logical.lfFaceName
        << L'|' << realized << L'\n';
}

void icon(std::wostringstream& out, const wchar_t* key, HICON handle) {
    ICONINFO info{};
    BITMAP bitmap{};
    if (handle == nullptr || GetIconInfo(handle, &info) == FALSE) {
        out << key << L" none\n";
        return;
    }
    const HBITMAP shape = info.hbmColor != nullptr ? info.hbmColor : info.hbmMask;
    GetObjectW(shape, sizeof(bitmap), &bitmap);
    const int height = info.hbmColor != nullptr ? bitmap.bmHeight : bitmap.bmHeight / 2;
    out << key << L' ' << bitmap.bmWidth << L' ' << height << L'\n';
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
}

// "tooltip.<control id> <text>" for every tool of the thread's tooltip controls.
BOOL CALLBACK toolTips(HWND window, LPARAM out) {
    wchar_t className[64] = L"";
    GetClassNameW(window, className, 64);
    if (lstrcmpiW(className, TOOLTIPS_CLASSW) != 0) return TRUE;
    auto& stream = *reinterpret_cast<std::wostringstream*>(out);
    const auto count = static_cast<int>(SendMessageW(window, TTM_GETTOOLCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        TOOLINFOW tool{};
        tool.cbSize = sizeof(tool);
        if (SendMessageW(window, TTM_ENUMTOOLSW, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(&tool)) == FALSE) {
            continue;
        }
        wchar_t text[256] = L"";
        tool.lpszText = text;
        SendMessageW(window, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&tool));
        const int id = (tool.uFlags & TTF_IDISHWND) != 0
                           ? GetDlgCtrlID(reinterpret_cast<HWND>(tool.uId))
                           : static_cast<int>(tool.uId);
        stream << L"tooltip." << id << L' ' << text << L'\n';
    }
    return TRUE;
}

std::wstring report(HWND window) {
    std::wostringstream out;
    const auto dpiForWindow = exported<UINT(WINAPI*)(HWND)>(L"user32.dll", "GetDpiForWindow");
    const auto dpiForSystem = exported<UINT(WINAPI*)()>(L"user32.dll", "GetDpiForSystem");
    const auto metricForDpi =
        exported<int(WINAPI*)(int, UINT)>(L"user32.dll", "GetSystemMetricsForDpi");
    const auto threadContext =
        exported<DPI_AWARENESS_CONTEXT(WINAPI*)()>(L"user32.dll", "GetThreadDpiAwarenessContext");
    const auto awarenessOf = exported<DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT)>(
        L"user32.dll", "GetAwarenessFromDpiAwarenessContext");
    const UINT dpi = dpiForWindow != nullptr ? dpiForWindow(window) : 96;
    out << L"dpi " << dpi << L'\n';
    out << L"systemdpi " << (dpiForSystem != nullptr ? dpiForSystem() : 96) << L'\n';
    out << L"awareness "
        << (threadContext != nullptr && awarenessOf != nullptr
                ? static_cast<int>(awarenessOf(threadContext()))
                : -1)
        << L'\n';

    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        const std::wstring key = L"font." + std::to_wstring(GetDlgCtrlID(child));
        font(out, key.c_str(), reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)));
        // The control's MSAA object, asked for on Tippomat's own thread.
        out << L"msaa." << GetDlgCtrlID(child) << L' ' << msaa::describe(child) << L'\n';
    }
    font(out, L"guifont", static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));

    EnumThreadWindows(GetCurrentThreadId(), toolTips, reinterpret_cast<LPARAM>(&out));

    icon(out, L"icon.big", reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_BIG, 0)));
    icon(out, L"icon.small",
         reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_SMALL, 0)));
    const auto metric = [&](int index) {
        return metricForDpi != nullptr ? metricForDpi(index, dpi) : GetSystemMetrics(index);
    };
    out << L"iconsize.big " << metric(SM_CXICON) << L' ' << metric(SM_CYICON) << L'\n';
    out << L"iconsize.small " << metric(SM_CXSMICON) << L' ' << metric(SM_CYSMICON) << L'\n';

    // Every common controls library loaded, with its version: the program's
    // manifest decides which one its controls come from.
    HMODULE modules[512];
    DWORD bytes = 0;
    EnumProcessModules(GetCurrentProcess(), modules, sizeof(modules), &bytes);
    for (DWORD i = 0; i < bytes / sizeof(HMODULE); ++i) {
        wchar_t path[MAX_PATH] = L"";
        GetModuleFileNameW(modules[i], path, MAX_PATH);
        const wchar_t* base = std::wcsrchr(path, L'\\');
        if (base == nullptr || lstrcmpiW(base + 1, L"comctl32.dll") != 0) continue;
        const auto getVersion = reinterpret_cast<HRESULT(CALLBACK*)(DLLVERSIONINFO*)>(
            reinterpret_cast<void*>(GetProcAddress(modules[i], "DllGetVersion")));
        DLLVERSIONINFO version{};
        version.cbSize = sizeof(version);
        if (getVersion != nullptr && SUCCEEDED(getVersion(&version))) {
            out << L"comctl32 " << version.dwMajorVersion << L'.' << version.dwMinorVersion << L' '
                << path << L'\n';
        }
    }
    return out.str();
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    InspectHookProc(int code, WPARAM wParam, LPARAM lParam) {
    static const UINT request = RegisterWindowMessageW(TIPPOMAT_INSPECT_REQUEST);
    if (code == HC_ACTION) {
        const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (call->message == request) {
            const std::wstring text = report(call->hwnd);
            COPYDATASTRUCT data{};
            data.dwData = 1;
            data.cbData = static_cast<DWORD>(text.size() * sizeof(wchar_t));
            data.lpData = const_cast<wchar_t*>(text.data());
            SendMessageW(reinterpret_cast<HWND>(call->wParam), WM_COPYDATA,
                         reinterpret_cast<WPARAM>(call->hwnd), reinterpret_cast<LPARAM>(&data));
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

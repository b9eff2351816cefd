// Reads Tippomat's running window from another process under the same Wine
// (or Windows) and compares it with the window description.
//
//   inspect_window layout ICO   geometry, captions, styles, fonts, creation
//                               and tab order, first focus, DPI awareness, icon (against the .ico
//                               file ICO), version record and manifest;
//                               "ok ..." and "FAIL ..." lines, exit 1 on a FAIL
//   inspect_window state        one line per control:
//                               control NAME enabled=0|1 focus=0|1 rect=L,T,W,H text=TEXT
//                               "origin X,Y" (the client area's top left on
//                               the screen), "foreground 0|1", and
//                               "messagebox CAPTION|TEXT" for each open
//                               message box owned by the window
//   inspect_window tooltip      the start button's tooltip text (an empty
//                               line when it has none)
//   inspect_window wait SECONDS waits until the window is shown and in the
//                               foreground (exit 1 when it is not in time)
//   inspect_window msaa         "msaa-children" and the names of the
//                               window's children in the order its MSAA
//                               object gives them, "|" after each; then each
//                               control's MSAA object, once as this process
//                               gets it and once as Tippomat's own thread
//                               hands it out (through the hook):
//                               "msaa NAME process|inside <fields>" (see
//                               msaa_reader.h)
//   inspect_window events SECONDS
//                               screen readers' view of changes: prints
//                               "ready", then for SECONDS every name change
//                               and focus change in Tippomat's process
//                               ("event namechange|focus NAME object=<id>
//                               text=<window text>"; NAME is the control's
//                               name, or the window class outside the main
//                               window) and each alert or dialog start
//
// Texts are printed as UTF-8.

#include <windows.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "inspect_protocol.h"
#include "msaa_reader.h"
#include "tippomat_version.h"
#include "window/window_description.h"

namespace {

using tippomat::ControlDescription;
using tippomat::ControlFont;
using tippomat::ControlId;
using tippomat::ControlKind;

constexpr int kFirstChildId = 100;  // as the front end numbers its children

std::string utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

std::wstring wide(std::u16string_view text) { return {text.begin(), text.end()}; }

std::wstring textOf(HWND window) {
    // WM_GETTEXT is marshalled across processes for the standard controls.
    const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const auto copied = SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(text.size()),
                                     reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(copied));
    return text;
}

std::wstring classOf(HWND window) {
    wchar_t name[64] = L"";
    GetClassNameW(window, name, 64);
    return name;
}

HWND findMain() { return FindWindowW(L"Tippomat", L"Tippomat"); }

RECT rectInClient(HWND parent, HWND child) {
    RECT rect{};
    GetWindowRect(child, &rect);
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

const ControlDescription* describedChild(HWND child) {
    const int id = GetDlgCtrlID(child) - kFirstChildId;
    for (const auto& c : tippomat::form1Description().controls) {
        if (static_cast<int>(c.id) == id) return &c;
    }
    return nullptr;
}

std::string name(const ControlDescription& c) { return std::string(c.name); }

class Checks {
public:
    void operator()(bool good, const std::string& what) {
        std::printf("%s %s\n", good ? "ok" : "FAIL", what.c_str());
        failed_ = failed_ || !good;
    }
    template <typename T>
    void equal(const T& actual, const T& expected, const std::string& what) {
        std::ostringstream text;
        text << what << ": " << actual;
        if (!(actual == expected)) text << " (expected " << expected << ")";
        (*this)(actual == expected, text.str());
    }
    [[nodiscard]] bool failed() const { return failed_; }

private:
    bool failed_ = false;
};

// The hook's report: "key value" lines.
std::multimap<std::string, std::string> askHook(HWND main) {
    static std::wstring answer;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam,
                                 LPARAM lParam) -> LRESULT {
        if (message == WM_COPYDATA) {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            answer.assign(static_cast<const wchar_t*>(data->lpData),
                          data->cbData / sizeof(wchar_t));
            return TRUE;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    };
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"TippomatInspector";
    RegisterClassW(&windowClass);
    const HWND reply = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0,
                                       HWND_MESSAGE, nullptr, instance, nullptr);

    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring hookPath = path;
    hookPath.replace(hookPath.find_last_of(L"\\/") + 1, std::wstring::npos, L"inspect_hook.dll");
    const HMODULE hookModule = LoadLibraryW(hookPath.c_str());
    const auto proc = reinterpret_cast<HOOKPROC>(
        reinterpret_cast<void*>(GetProcAddress(hookModule, TIPPOMAT_INSPECT_HOOK_PROC)));
    const HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, proc, hookModule,
                                         GetWindowThreadProcessId(main, nullptr));
    DWORD_PTR result = 0;
    SendMessageTimeoutW(main, RegisterWindowMessageW(TIPPOMAT_INSPECT_REQUEST),
                        reinterpret_cast<WPARAM>(reply), 0, SMTO_NORMAL, 5000, &result);
    UnhookWindowsHookEx(hook);

    std::multimap<std::string, std::string> facts;
    std::istringstream lines(utf8(answer));
    std::string line;
    while (std::getline(lines, line)) {
        const auto space = line.find(' ');
        if (space != std::string::npos)
            facts.emplace(line.substr(0, space), line.substr(space + 1));
    }
    return facts;
}

std::string fact(const std::multimap<std::string, std::string>& facts, const std::string& key) {
    const auto it = facts.find(key);
    return it == facts.end() ? std::string("missing") : it->second;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

// Icon directory entries, from a .ico file or from the exe's resources.
struct IconImage {
    int width;
    int height;
    int bitCount;
    std::string bytes;
};

// The size of an entry: a PNG-compressed image carries it in its header, since
// the directory's byte can only say "256 or more".
int pngSide(const std::string& bytes, int offset) {
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return 0;
    const auto b = [&](int i) {
        return static_cast<unsigned char>(bytes[static_cast<std::size_t>(offset + i)]);
    };
    return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

IconImage image(int dirWidth, int dirHeight, int bitCount, std::string bytes) {
    IconImage i{dirWidth == 0 ? 256 : dirWidth, dirHeight == 0 ? 256 : dirHeight, bitCount,
                std::move(bytes)};
    if (const int w = pngSide(i.bytes, 16); w > 0) {
        i.width = w;
        i.height = pngSide(i.bytes, 20);
    }
    return i;
}

std::vector<IconImage> iconFile(const std::string& path) {
    std::string data;
    if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
        char chunk[4096];
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof(chunk), in)) > 0;)
            data.append(chunk, got);
        std::fclose(in);
    }
    std::vector<IconImage> images;
    if (data.size() < 6) return images;
    const auto u8 = [&](std::size_t i) { return static_cast<unsigned char>(data[i]); };
    const auto u16 = [&](std::size_t i) { return u8(i) | (u8(i + 1) << 8); };
    const auto u32 = [&](std::size_t i) {
        return static_cast<std::size_t>(u16(i)) | (static_cast<std::size_t>(u16(i + 2)) << 16);
    };
    const int count = u16(4);
    for (int n = 0; n < count; ++n) {
        const std::size_t entry = 6 + 16 * static_cast<std::size_t>(n);
        images.push_back(image(u8(entry), u8(entry + 1), u16(entry + 6),
                               data.substr(u32(entry + 12), u32(entry + 8))));
    }
    return images;
}

#pragma pack(push, 2)
struct GroupIconEntry {
    BYTE width;
    BYTE height;
    BYTE colorCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytesInRes;
    WORD id;
};
#pragma pack(pop)

std::string resourceBytes(HMODULE module, const wchar_t* name, const wchar_t* type) {
    const HRSRC found = FindResourceW(module, name, type);
    if (found == nullptr) return {};
    const HGLOBAL loaded = LoadResource(module, found);
    const auto* bytes = static_cast<const char*>(LockResource(loaded));
    return bytes == nullptr ? std::string() : std::string(bytes, SizeofResource(module, found));
}

std::vector<IconImage> iconResource(HMODULE module) {
    std::vector<IconImage> images;
    const std::string group =
        resourceBytes(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    if (group.size() < 6) return images;
    const int count =
        static_cast<unsigned char>(group[4]) | (static_cast<unsigned char>(group[5]) << 8);
    for (int n = 0; n < count; ++n) {
        GroupIconEntry entry{};
        std::memcpy(&entry, group.data() + 6 + n * sizeof(GroupIconEntry), sizeof(entry));
        images.push_back(image(
            entry.width, entry.height, entry.bitCount,
            resourceBytes(module, MAKEINTRESOURCEW(entry.id), MAKEINTRESOURCEW(3))));  // RT_ICON
    }
    return images;
}

std::wstring versionString(const std::vector<char>& block, const wchar_t* key) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040704B0\\") + key;
    if (VerQueryValueW(block.data(), path.c_str(), &value, &length) == FALSE || length == 0)
        return L"missing";
    return static_cast<const wchar_t*>(value);
}

std::wstring processImage(HWND main) {
    DWORD pid = 0;
    GetWindowThreadProcessId(main, &pid);
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    wchar_t path[MAX_PATH] = L"";
    DWORD size = MAX_PATH;
    QueryFullProcessImageNameW(process, 0, path, &size);
    CloseHandle(process);
    return path;
}

int checkLayout(HWND main, const std::string& icoPath) {
    const auto& description = tippomat::form1Description();
    Checks check;
    const auto facts = askHook(main);
    const int dpi = std::atoi(fact(facts, "dpi").c_str());
    const auto px = [dpi](int twips) { return tippomat::twipsToPixels(twips, dpi); };
    check(dpi > 0, "dpi " + std::to_string(dpi) + " (answer from inside the process)");
    check.equal(fact(facts, "awareness"), std::string("2"), "DPI awareness (2: per monitor)");

    // The window.
    check.equal(utf8(textOf(main)), utf8(wide(description.caption)), "caption");
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(main, GWL_STYLE));
    check((style & WS_CAPTION) == WS_CAPTION && (style & WS_SYSMENU) != 0,
          "caption bar with close button");
    check((style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) == 0,
          "fixed frame: no sizing border, no minimize or maximize button");
    RECT client{};
    GetClientRect(main, &client);
    check.equal(client.right, static_cast<LONG>(px(description.clientWidthTwips)), "client width");
    check.equal(client.bottom, static_cast<LONG>(px(description.clientHeightTwips)),
                "client height");
    RECT frame{};
    GetWindowRect(main, &frame);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(main, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& screen = monitor.rcMonitor;
    const long dx = (frame.left + frame.right) - (screen.left + screen.right);
    const long dy = (frame.top + frame.bottom) - (screen.top + screen.bottom);
    check(std::labs(dx) <= 1 && std::labs(dy) <= 1, "centred on the screen (centre off by " +
                                                        std::to_string(dx / 2.0) + ", " +
                                                        std::to_string(dy / 2.0) + " px)");

    // The controls, in z-order: the creation order, which IsDialogMessage
    // walks as the tab order.
    std::vector<const ControlDescription*> zOrder;
    std::vector<ControlId> tabStops;
    const std::vector<std::string> guiFont = split(fact(facts, "guifont"), '|');
    for (HWND child = GetWindow(main, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        const ControlDescription* c = describedChild(child);
        check(c != nullptr,
              "child id " + std::to_string(GetDlgCtrlID(child)) + " is a described control");
        if (c == nullptr) continue;
        zOrder.push_back(c);
        const std::string n = name(*c);
        const auto childStyle = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_STYLE));
        if ((childStyle & WS_TABSTOP) != 0) tabStops.push_back(c->id);

        const std::wstring expectedClass = c->kind == ControlKind::Label     ? L"Static"
                                           : c->kind == ControlKind::TextBox ? L"Edit"
                                                                             : L"Button";
        check(CompareStringOrdinal(classOf(child).c_str(), -1, expectedClass.c_str(), -1, TRUE) ==
                  CSTR_EQUAL,
              n + " class " + utf8(classOf(child)));
        check.equal(utf8(textOf(child)), utf8(wide(c->text)), n + " text");
        const RECT r = rectInClient(main, child);
        std::ostringstream got, want;
        got << r.left << ',' << r.top << ',' << r.right - r.left << ',' << r.bottom - r.top;
        want << px(c->twips.left) << ',' << px(c->twips.top) << ',' << px(c->twips.width) << ','
             << px(c->twips.height);
        check.equal(got.str(), want.str(), n + " left,top,width,height");
        check.equal(IsWindowEnabled(child) != FALSE, c->enabled, n + " enabled");

        switch (c->kind) {
            case ControlKind::Label:
                check((childStyle & SS_TYPEMASK) == (c->centred ? SS_CENTER : SS_LEFT),
                      n + " text centred");
                break;
            case ControlKind::TextBox:
                check(((childStyle & ES_CENTER) != 0) == c->centred, n + " text centred");
                check((childStyle & ES_MULTILINE) == 0 && (childStyle & ES_AUTOHSCROLL) != 0,
                      n + " single line, scrolls");
                check(SendMessageW(child, EM_GETLIMITTEXT, 0, 0) >= 0x7FFFFFFE,
                      n + " no length limit of its own (" +
                          std::to_string(SendMessageW(child, EM_GETLIMITTEXT, 0, 0)) + ")");
                break;
            case ControlKind::Button:
                check((childStyle & BS_TYPEMASK) == BS_PUSHBUTTON, n + " push button");
                break;
            case ControlKind::Timer:
                break;
        }

        // font: height|weight|italic|underline|strikeout|charset|face|realized face
        const std::string fontFact = fact(facts, "font." + std::to_string(GetDlgCtrlID(child)));
        const std::vector<std::string> f = split(fontFact, '|');
        check(f.size() == 8, n + " font " + fontFact);
        if (f.size() != 8) continue;
        if (c->font == ControlFont::Text) {
            const auto& t = description.textFont;
            check.equal(f[6], utf8(wide(t.face)), n + " font face");
            check.equal(std::atoi(f[0].c_str()),
                        -static_cast<int>(std::lround(t.points * dpi / 72.0)),
                        n + " font height (" + std::to_string(t.points) + " pt)");
            check.equal(std::atoi(f[1].c_str()), t.weight, n + " font weight");
            check.equal(f[2] + f[3] + f[4],
                        std::string(t.italic ? "1" : "0") + (t.underline ? "1" : "0") +
                            (t.strikeout ? "1" : "0"),
                        n + " italic, underline, strikeout");
            check.equal(std::atoi(f[5].c_str()), int{ANSI_CHARSET}, n + " character set");
            std::printf("info %s font rendered with the face %s\n", n.c_str(), f[7].c_str());
        } else if (c->font == ControlFont::Dialog && guiFont.size() == 8) {
            const int systemDpi = std::atoi(fact(facts, "systemdpi").c_str());
            check.equal(f[6], guiFont[6], n + " font face (default GUI font)");
            check.equal(std::atoi(f[0].c_str()),
                        MulDiv(std::atoi(guiFont[0].c_str()), dpi, systemDpi),
                        n + " font height (default GUI font)");
        }
    }
    std::string gotOrder, wantOrder;
    for (const auto* c : zOrder) gotOrder += name(*c) + ' ';
    for (const ControlId id : tippomat::creationOrder())
        wantOrder += name(tippomat::controlDescription(id)) + ' ';
    check.equal(gotOrder, wantOrder, "z-order (creation order)");
    std::string gotStops, wantStops;
    for (const ControlId id : tabStops) gotStops += name(tippomat::controlDescription(id)) + ' ';
    for (const ControlId id : tippomat::tabOrder())
        wantStops += name(tippomat::controlDescription(id)) + ' ';
    check.equal(gotStops, wantStops, "tab stops in tab order");
    // Read right after start: the focus is where the window opens with it.
    GUITHREADINFO thread{};
    thread.cbSize = sizeof(thread);
    GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &thread);
    const ControlDescription* focused =
        thread.hwndFocus == nullptr ? nullptr : describedChild(thread.hwndFocus);
    check.equal(focused == nullptr ? std::string("none") : name(*focused),
                name(tippomat::controlDescription(tippomat::firstFocus())), "first focus");

    // Resources of the running program file.
    const std::wstring exe = processImage(main);
    std::printf("info program file %s\n", utf8(exe).c_str());
    const HMODULE module = LoadLibraryExW(
        exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    check(module != nullptr, "program file opened for its resources");

    const std::vector<IconImage> file = iconFile(icoPath);
    const std::vector<IconImage> embedded = iconResource(module);
    check(!file.empty(), "icon file " + icoPath + " read");
    check.equal(embedded.size(), file.size(), "icon images in the program file");
    std::string sizes;
    for (std::size_t i = 0; i < std::min(file.size(), embedded.size()); ++i) {
        const auto& a = embedded[i];
        const auto& b = file[i];
        sizes += std::to_string(a.width) + ' ';
        check(a.width == b.width && a.height == b.height && a.bitCount == b.bitCount &&
                  a.bytes == b.bytes,
              "icon image " + std::to_string(a.width) + "x" + std::to_string(a.height) + " " +
                  std::to_string(a.bitCount) + " bit identical to the icon file");
    }
    // The sizes Windows asks for, each once, and nothing else: an entry above
    // 256 would stand in the directory as a second 256.
    constexpr std::array kIconSides{256, 64, 48, 40, 32, 24, 20, 16};
    check.equal(embedded.size(), kIconSides.size(), "icon images of the usual sizes");
    for (const int side : kIconSides) {
        check(std::count_if(
                  embedded.begin(), embedded.end(),
                  [side](const IconImage& i) { return i.width == side && i.height == side; }) == 1,
              "icon has one " + std::to_string(side) + "x" + std::to_string(side) + " image");
    }
    check.equal(fact(facts, "icon.big"), fact(facts, "iconsize.big"), "window's big icon size");
    check.equal(fact(facts, "icon.small"), fact(facts, "iconsize.small"),
                "window's small icon size");

    const std::string manifest =
        resourceBytes(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    check(manifest.find("PerMonitorV2") != std::string::npos &&
              manifest.find("true/pm") != std::string::npos,
          "manifest declares per-monitor DPI awareness");
    check(manifest.find("Microsoft.Windows.Common-Controls") != std::string::npos &&
              manifest.find("version=\"6.0.0.0\"") != std::string::npos,
          "manifest asks for the common controls of version 6");
    const auto [first, last] = facts.equal_range("comctl32");
    std::string loaded;
    bool six = false;
    for (auto it = first; it != last; ++it) {
        loaded += " [" + it->second + "]";
        // Its version, or the side-by-side assembly it came from (Wine's
        // copy in the 6.0 assembly reports 5.81).
        six = six || it->second.rfind("6.", 0) == 0 ||
              it->second.find("common-controls_6595b64144ccf1df_6.") != std::string::npos;
    }
    check(six, "common controls of version 6 loaded:" + loaded);
    FreeLibrary(module);

    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), nullptr);
    std::vector<char> block(size);
    check(size > 0 && GetFileVersionInfoW(exe.c_str(), 0, size, block.data()) != FALSE,
          "version record present");
    void* value = nullptr;
    UINT length = 0;
    if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) != FALSE &&
        length >= 4) {
        const auto* language = static_cast<const WORD*>(value);
        check.equal(language[0], WORD{0x0407}, "version record language (0x0407: German, Germany)");
    } else {
        check(false, "version record language");
    }
    check.equal(utf8(versionString(block, L"FileVersion")), std::string(TIPPOMAT_VERSION),
                "file version");
    check.equal(utf8(versionString(block, L"ProductVersion")), std::string(TIPPOMAT_VERSION),
                "product version");
    if (VerQueryValueW(block.data(), L"\\", &value, &length) != FALSE &&
        length >= sizeof(VS_FIXEDFILEINFO)) {
        const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
        check(
            fixed->dwFileVersionMS == ((TIPPOMAT_VERSION_MAJOR << 16) | TIPPOMAT_VERSION_MINOR) &&
                fixed->dwFileVersionLS == ((TIPPOMAT_VERSION_PATCH << 16) | TIPPOMAT_VERSION_TWEAK),
            "fixed file version " TIPPOMAT_VERSION);
    }
    return check.failed() ? 1 : 0;
}

BOOL CALLBACK printMessageBox(HWND window, LPARAM main) {
    if (GetWindow(window, GW_OWNER) == reinterpret_cast<HWND>(main) &&
        classOf(window) == L"#32770" && IsWindowVisible(window)) {
        // The box's text is its static control with id 0xFFFF.
        std::printf("messagebox %s|%s\n", utf8(textOf(window)).c_str(),
                    utf8(textOf(GetDlgItem(window, 0xFFFF))).c_str());
    }
    return TRUE;
}

int printState(HWND main) {
    GUITHREADINFO thread{};
    thread.cbSize = sizeof(thread);
    GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &thread);
    for (HWND child = GetWindow(main, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        const ControlDescription* c = describedChild(child);
        if (c == nullptr) continue;
        const RECT r = rectInClient(main, child);
        std::printf("control %s enabled=%d focus=%d rect=%ld,%ld,%ld,%ld text=%s\n",
                    name(*c).c_str(), IsWindowEnabled(child) != FALSE ? 1 : 0,
                    thread.hwndFocus == child ? 1 : 0, r.left, r.top, r.right - r.left,
                    r.bottom - r.top, utf8(textOf(child)).c_str());
    }
    POINT origin{0, 0};
    ClientToScreen(main, &origin);
    std::printf("origin %ld,%ld\n", origin.x, origin.y);
    std::printf("foreground %d\n", GetForegroundWindow() == main ? 1 : 0);
    EnumWindows(printMessageBox, reinterpret_cast<LPARAM>(main));
    return 0;
}

int printAccessibility(HWND main) {
    // The window's controls as its MSAA object gives them, in its order.
    IAccessible* window = nullptr;
    std::string order;
    if (SUCCEEDED(AccessibleObjectFromWindow(main, static_cast<DWORD>(OBJID_CLIENT),
                                             __uuidof(IAccessible),
                                             reinterpret_cast<void**>(&window)))) {
        long count = 0;
        window->get_accChildCount(&count);
        for (long i = 1; i <= count; ++i) {
            VARIANT child{};
            child.vt = VT_I4;
            child.lVal = i;
            IDispatch* dispatch = nullptr;
            IAccessible* object = nullptr;
            VARIANT self{};
            self.vt = VT_I4;
            BSTR name = nullptr;
            if (window->get_accChild(child, &dispatch) == S_OK && dispatch != nullptr &&
                SUCCEEDED(dispatch->QueryInterface(__uuidof(IAccessible),
                                                   reinterpret_cast<void**>(&object)))) {
                const HRESULT got = object->get_accName(self, &name);
                order += (SUCCEEDED(got) && name != nullptr
                              ? utf8(std::wstring(name, SysStringLen(name)))
                              : "-") +
                         '|';
                SysFreeString(name);
                object->Release();
            } else {
                order += "?|";
            }
            if (dispatch != nullptr) dispatch->Release();
        }
        window->Release();
    }
    std::printf("msaa-children %s\n", order.c_str());
    const auto facts = askHook(main);
    for (HWND child = GetWindow(main, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        const ControlDescription* c = describedChild(child);
        if (c == nullptr) continue;
        std::printf("msaa %s process %s\n", name(*c).c_str(), utf8(msaa::describe(child)).c_str());
        std::printf("msaa %s inside %s\n", name(*c).c_str(),
                    fact(facts, "msaa." + std::to_string(GetDlgCtrlID(child))).c_str());
    }
    return 0;
}

HWND watchedMain = nullptr;

void CALLBACK onWinEvent(HWINEVENTHOOK /*hook*/, DWORD event, HWND window, LONG object,
                         LONG /*child*/, DWORD /*thread*/, DWORD /*time*/) {
    const char* kind = event == EVENT_OBJECT_NAMECHANGE    ? "namechange"
                       : event == EVENT_OBJECT_FOCUS       ? "focus"
                       : event == EVENT_SYSTEM_ALERT       ? "alert"
                       : event == EVENT_SYSTEM_DIALOGSTART ? "dialogstart"
                                                           : nullptr;
    if (kind == nullptr) return;  // the other object events between focus and name change
    std::string who = "-";
    if (window != nullptr) {
        const ControlDescription* c =
            GetParent(window) == watchedMain ? describedChild(window) : nullptr;
        who = c != nullptr ? name(*c) : utf8(classOf(window));
    }
    std::printf("event %s %s object=%ld text=%s\n", kind, who.c_str(), object,
                window != nullptr ? utf8(textOf(window)).c_str() : "");
    std::fflush(stdout);
}

int watchEvents(HWND main, int seconds) {
    watchedMain = main;
    DWORD pid = 0;
    GetWindowThreadProcessId(main, &pid);
    const DWORD flags = WINEVENT_OUTOFCONTEXT;
    const HWINEVENTHOOK names = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_NAMECHANGE,
                                                nullptr, onWinEvent, pid, 0, flags);
    const HWINEVENTHOOK alerts =
        SetWinEventHook(EVENT_SYSTEM_ALERT, EVENT_SYSTEM_ALERT, nullptr, onWinEvent, pid, 0, flags);
    const HWINEVENTHOOK dialogs = SetWinEventHook(
        EVENT_SYSTEM_DIALOGSTART, EVENT_SYSTEM_DIALOGSTART, nullptr, onWinEvent, pid, 0, flags);
    std::printf("%s\n", names != nullptr ? "ready" : "FAIL no event hook");
    std::fflush(stdout);
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
    for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    for (const HWINEVENTHOOK hook : {names, alerts, dialogs}) {
        if (hook != nullptr) UnhookWinEvent(hook);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Unscaled coordinates, as the per-monitor aware window itself sees them.
    using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    if (const auto set = reinterpret_cast<SetContext>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")))) {
        set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    }
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "wait") {
        const int tenths = argc > 2 ? std::atoi(argv[2]) * 10 : 100;
        const auto ready = [] {
            const HWND main = findMain();
            return main != nullptr && IsWindowVisible(main) != FALSE &&
                   GetForegroundWindow() == main;
        };
        for (int i = 0; i < tenths && !ready(); ++i) Sleep(100);
        return ready() ? 0 : 1;
    }
    const HWND main = findMain();
    if (main == nullptr) {
        std::printf("FAIL no window of class and caption Tippomat\n");
        return 1;
    }
    if (command == "layout" && argc == 3) return checkLayout(main, argv[2]);
    if (command == "state") return printState(main);
    if (command == "msaa" || command == "events") {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        return command == "msaa" ? printAccessibility(main)
                                 : watchEvents(main, argc > 2 ? std::atoi(argv[2]) : 10);
    }
    if (command == "tooltip") {
        const auto facts = askHook(main);
        const int command2 = kFirstChildId + static_cast<int>(ControlId::Command2);
        const auto found = facts.find("tooltip." + std::to_string(command2));
        std::printf("%s\n", found == facts.end() ? "" : found->second.c_str());
        return 0;
    }
    std::fprintf(stderr,
                 "usage: inspect_window layout ICO | state | tooltip | msaa | events SECONDS | "
                 "wait SECONDS\n");
    return 2;
}

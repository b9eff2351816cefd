#include "windows/main_window.h"

#include <commctrl.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>

#include "app/form1_assembly.h"
#include "app/form1_wiring.h"
#include "window/window_description.h"
#include "windows/child_controls.h"
#include "windows/control_accessibility.h"
#include "windows/controls.h"
#include "windows/hot_key_stop_key.h"
#include "windows/message_box_messages.h"
#include "windows/owned_handles.h"
#include "windows/resource_ids.h"
#include "windows/send_input_injector.h"
#include "windows/waitable_interval_timer.h"
#include "windows/window_metrics.h"

namespace tippomat::win32 {
namespace {

constexpr wchar_t kClassName[] = L"Tippomat";
constexpr UINT kTickMessage = WM_APP + 1;
constexpr UINT kReleaseTickMessage = WM_APP + 2;
// Timer1's waiter wakes this long before a key is due, and the window looks
// at where the key goes and spins the rest: under Wine a waitable timer
// wakes its waiter about 1 ms late, now and then 3 to 4 ms (measured), and
// the tick's way to the window and the look are requests to the Wine server.
constexpr TickDeadlines::Time kKeyTickMargin = std::chrono::milliseconds(3);
// The release needs no precision (a hold of 40 ms held a millisecond
// longer): its waiter wakes at the due time and nothing spins for it.
// A release that could not arrive is sent again this often until it has.
constexpr UINT_PTR kKeptReleaseTimer = 1;
constexpr UINT kKeptReleaseRetryMs = 50;

DWORD frameStyle(const WindowDescription& description) {
    // A fixed dialog frame: caption and close button, no sizing border, no
    // minimize or maximize button.
    return description.fixedDialogFrame ? WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU
                                        : WS_OVERLAPPEDWINDOW;
}

constexpr DWORD kFrameExStyle = WS_EX_CONTROLPARENT;

bool navigationKey(const MSG& message) {
    if (message.message != WM_KEYDOWN) {
        return false;
    }
    switch (message.wParam) {
        case VK_TAB:
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
            return true;
        default:
            return false;
    }
}

char16_t userDecimalSeparator() {
    std::array<wchar_t, 8> buffer{};
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, buffer.data(),
                        static_cast<int>(buffer.size())) > 1) {
        return static_cast<char16_t>(buffer[0]);
    }
    return u'.';
}

// The main window: its window class and procedure, the message loop with
// the key preview and dialog navigation, and Form1 with the parts it works on.
class Form1Window {
public:
    explicit Form1Window(HINSTANCE instance);
    ~Form1Window();
    Form1Window(const Form1Window&) = delete;
    Form1Window& operator=(const Form1Window&) = delete;

    int run(int showCommand);

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void layout(UINT dpi, const RECT* suggested);
    void setIcons(UINT dpi);
    void onCommand(int id, int code);
    [[nodiscard]] bool ours(HWND window) const;
    void keyPreview(MSG& message);

    HINSTANCE instance_;
    const WindowDescription& description_ = form1Description();
    HWND window_ = nullptr;
    std::unique_ptr<ChildControls> controls_;
    std::unique_ptr<ControlAccessibility> accessibility_;
    HWND lastFocus_ = nullptr;
    OwnedIcon bigIcon_;
    OwnedIcon smallIcon_;

    std::unique_ptr<EditBox> text1_;
    std::unique_ptr<EditBox> text2_;
    std::unique_ptr<StaticLabel> label1_;
    std::unique_ptr<PushButton> command2_;
    std::unique_ptr<WaitableIntervalTimer> timer1_;
    std::unique_ptr<WaitableIntervalTimer> releaseTimer_;
    std::unique_ptr<HotKeyStopKey> stopKey_;
    SendInputInjector keys_;
    std::unique_ptr<MessageBoxMessages> messages_;
    std::unique_ptr<Form1Assembly> assembly_;
};

Form1Window::Form1Window(HINSTANCE instance) : instance_(instance) {
    const INITCOMMONCONTROLSEX common{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&common);

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &Form1Window::procedure;
    windowClass.hInstance = instance_;
    windowClass.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(IDI_TIPPOMAT));
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);

    window_ = CreateWindowExW(kFrameExStyle, kClassName, wide(description_.caption).c_str(),
                              frameStyle(description_), CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, nullptr, nullptr, instance_, this);
    controls_ = std::make_unique<ChildControls>(window_, instance_);
    accessibility_ = std::make_unique<ControlAccessibility>(window_, *controls_);

    text1_ = std::make_unique<EditBox>(controls_->window(ControlId::Text1));
    text2_ = std::make_unique<EditBox>(controls_->window(ControlId::Text2));
    label1_ = std::make_unique<StaticLabel>(controls_->window(ControlId::Label1));
    command2_ = std::make_unique<PushButton>(controls_->window(ControlId::Command2));
    timer1_ = std::make_unique<WaitableIntervalTimer>(window_, kTickMessage, kKeyTickMargin);
    releaseTimer_ = std::make_unique<WaitableIntervalTimer>(window_, kReleaseTickMessage,
                                                            TickDeadlines::Time{});
    messages_ = std::make_unique<MessageBoxMessages>(window_);
    // F6 held from the desktop while the cycle runs.
    stopKey_ = std::make_unique<HotKeyStopKey>(window_);
    assembly_ = std::make_unique<Form1Assembly>(
        DesktopParts{*text1_, *text2_, *label1_, *command2_, *timer1_, *releaseTimer_, *stopKey_,
                     keys_, *messages_, userDecimalSeparator()});

    keys_.onReleaseKept = [this] {
        SetTimer(window_, kKeptReleaseTimer, kKeptReleaseRetryMs, nullptr);
    };

    layout(windowDpi(window_), nullptr);
}

Form1Window::~Form1Window() {
    // A release kept from here on is the key guard's.
    keys_.onReleaseKept = nullptr;
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
    // The timers' waiters stop before the window's objects go.
    timer1_.reset();
    releaseTimer_.reset();
}

void Form1Window::layout(UINT dpi, const RECT* suggested) {
    controls_->layout(dpi);

    const auto px = [dpi](int twips) { return twipsToPixels(twips, static_cast<int>(dpi)); };
    const RECT frame =
        frameAround(px(description_.clientWidthTwips), px(description_.clientHeightTwips),
                    frameStyle(description_), kFrameExStyle, dpi);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    int left = 0;
    int top = 0;
    if (suggested != nullptr) {
        left = suggested->left;
        top = suggested->top;
    } else {
        // Centred on the screen the window opens on.
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
        const RECT& screen = monitor.rcMonitor;
        left = screen.left + (screen.right - screen.left - width) / 2;
        top = screen.top + (screen.bottom - screen.top - height) / 2;
    }
    SetWindowPos(window_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    setIcons(dpi);
    InvalidateRect(window_, nullptr, TRUE);
}

void Form1Window::setIcons(UINT dpi) {
    const auto load = [this, dpi](int widthMetric, int heightMetric) {
        return OwnedIcon(static_cast<HICON>(LoadImageW(
            instance_, MAKEINTRESOURCEW(IDI_TIPPOMAT), IMAGE_ICON, systemMetric(widthMetric, dpi),
            systemMetric(heightMetric, dpi), LR_DEFAULTCOLOR)));
    };
    OwnedIcon big = load(SM_CXICON, SM_CYICON);
    OwnedIcon small = load(SM_CXSMICON, SM_CYSMICON);
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
    // The old icons go once the window has the new ones.
    bigIcon_ = std::move(big);
    smallIcon_ = std::move(small);
}

int Form1Window::run(int showCommand) {
    ShowWindow(window_, showCommand);
    UpdateWindow(window_);
    SetFocus(controls_->window(firstFocus()));

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_CHAR && ours(message.hwnd)) {
            keyPreview(message);
        }
        // IsDialogMessage gets the navigation keys only: it moves the focus
        // on Tab, Shift+Tab and the arrow keys. Everything else goes the
        // plain way, so that Enter and Escape stay characters instead of
        // becoming IDOK and IDCANCEL, and a letter typed on a button finds no
        // mnemonic to beep about.
        if (!navigationKey(message) || IsDialogMessageW(window_, &message) == FALSE) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Enter on a focused button presses it, as Space does.
        if (message.message == WM_CHAR && message.wParam == VK_RETURN) {
            if (const auto* c = controls_->controlOf(message.hwnd);
                c != nullptr && c->kind == ControlKind::Button && IsWindowEnabled(message.hwnd)) {
                SendMessageW(message.hwnd, BM_CLICK, 0, 0);
            }
        }
    }
    return static_cast<int>(message.wParam);
}

bool Form1Window::ours(HWND window) const {
    return window == window_ || IsChild(window_, window) != FALSE;
}

// Key preview: Form_KeyPress sees the character before the control it was
// typed into; the control then gets it as the handler left it.
void Form1Window::keyPreview(MSG& message) {
    auto code = static_cast<std::int16_t>(static_cast<std::uint16_t>(message.wParam));
    assembly_->form().Form_KeyPress(code);
    message.wParam = static_cast<std::uint16_t>(code);
}

void Form1Window::onCommand(int id, int code) {
    const ControlDescription* c = controls_->controlOf(id);
    if (c == nullptr) {
        return;
    }
    if (c->kind == ControlKind::TextBox && code == EN_CHANGE) {
        deliver(assembly_->form(), c->id, Notification::Change);
    } else if (c->kind == ControlKind::Button && code == BN_CLICKED) {
        deliver(assembly_->form(), c->id, Notification::Click);
    }
}

LRESULT CALLBACK Form1Window::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Form1Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr || self->window_ != window) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->handle(message, wParam, lParam);
}

LRESULT Form1Window::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            // Nothing is delivered until Form1 exists: no code runs at start-up.
            if (assembly_ != nullptr && lParam != 0) {
                onCommand(LOWORD(wParam), HIWORD(wParam));
            }
            return 0;
        case kTickMessage:
            if (timer1_ != nullptr) {
                // The window the key goes to is looked at before the key is
                // due: at the due time only the key goes to the system.
                timer1_->deliverTick(
                    [this] { keys_.lookAhead(); },
                    [this] { deliver(assembly_->form(), ControlId::Timer1, Notification::Tick); });
                keys_.dropLookAhead();
            }
            return 0;
        case kReleaseTickMessage:
            if (releaseTimer_ != nullptr) {
                releaseTimer_->deliverTick([this] { assembly_->form().releaseTimer_Timer(); });
            }
            return 0;
        case WM_ACTIVATE:
            // Give the focus back to the control that had it.
            if (LOWORD(wParam) == WA_INACTIVE) {
                const HWND focus = GetFocus();
                lastFocus_ = IsChild(window_, focus) != FALSE ? focus : nullptr;
            } else if (lastFocus_ != nullptr && IsWindowEnabled(lastFocus_) != FALSE) {
                SetFocus(lastFocus_);
                return 0;
            }
            break;
        case WM_HOTKEY:
            if (stopKey_ != nullptr) {
                stopKey_->hotKey(wParam);
            }
            return 0;
        case WM_TIMER:
            if (wParam == kKeptReleaseTimer) {
                // A release that could not arrive (a window of a higher
                // privilege level in front, a locked session): sent again
                // until it has arrived, or until a new press sent it first.
                if (keys_.releaseKept()) {
                    static_cast<void>(keys_.release());
                }
                if (!keys_.releaseKept()) {
                    KillTimer(window_, kKeptReleaseTimer);
                }
                return 0;
            }
            break;
        case WM_QUERYENDSESSION:
            // Log-off or shut-down: the cycle stops before the system asks
            // the other programs to close (a key typed into their questions
            // would answer them), the key is let up and F6 given back. The
            // session may end: the answer is yes.
            if (assembly_ != nullptr) {
                assembly_->sessionEnding();
            }
            return TRUE;
        case WM_ENDSESSION:
            // Also where the session ends without asking first.
            if (wParam != FALSE && assembly_ != nullptr) {
                assembly_->sessionEnding();
            }
            return 0;
        case WM_SYSCOLORCHANGE:
            // Only top-level windows hear of new system colours (a
            // high-contrast scheme switched on): the common controls
            // refresh theirs when told.
            for (HWND child = GetWindow(window_, GW_CHILD); child != nullptr;
                 child = GetWindow(child, GW_HWNDNEXT)) {
                SendMessageW(child, WM_SYSCOLORCHANGE, wParam, lParam);
            }
            break;
        case WM_DPICHANGED:
            layout(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
            return 0;
        case WM_CLOSE:
            // The key goes up before the window goes: under Wine without a
            // window manager, hiding the window holds DestroyWindow up for 2 s.
            if (assembly_ != nullptr) {
                assembly_->form().windowClosing();
            }
            break;
        case WM_DESTROY:
            // A key that is down goes up, nothing more is typed, and F6 goes
            // back to the desktop with the window.
            if (assembly_ != nullptr) {
                assembly_->closing();
            }
            window_ = nullptr;
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace

int runForm1(HINSTANCE instance, int showCommand) {
    Form1Window window(instance);
    return window.run(showCommand);
}

}  // namespace tippomat::win32

#include "runtime/win32/control_accessibility.h"

#include <commctrl.h>
#include <ole2.h>
#include <oleacc.h>

#include <array>
#include <optional>
#include <string>

#include "runtime/win32/controls.h"
#include "window/accessible_texts.h"

namespace tippomat::win32 {
namespace {

// Relations asked for through accNavigate, as screen readers read them from
// MSAA objects (the values of the IAccessible2 relations of the same name).
constexpr long kNavLabelFor = 0x1002;
constexpr long kNavLabelledBy = 0x1003;

constexpr UINT_PTR kSubclassId = 1;

// Every control's window, by its place in ControlId.
using ControlWindows = std::array<HWND, std::tuple_size_v<decltype(WindowDescription::controls)>>;

std::size_t slot(ControlId id) { return static_cast<std::size_t>(id); }

bool isSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

long roleOf(ControlKind kind) {
    switch (kind) {
        case ControlKind::Label:
            return ROLE_SYSTEM_STATICTEXT;
        case ControlKind::TextBox:
            return ROLE_SYSTEM_TEXT;
        case ControlKind::Button:
            return ROLE_SYSTEM_PUSHBUTTON;
        case ControlKind::Timer:
            break;
    }
    return ROLE_SYSTEM_CLIENT;
}

HRESULT giveString(std::u16string_view text, BSTR* out) {
    *out = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// One control's MSAA object: the system's standard object for the control,
// with the role, name, description and label relations of the window
// description in front of it. Holds window handles only, so that it stays
// harmless when a screen reader keeps it beyond the window's life.
// COM interfaces have no virtual destructor: the object deletes itself at
// its last Release, never through an interface pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class ControlObject final : public IAccessible, public IOleWindow {
public:
    // The object of the control `id`; `windows` holds every control's window.
    static ControlObject* create(ControlId id, const ControlWindows& windows) {
        IAccessible* standard = nullptr;
        const HWND window = windows[slot(id)];
        if (FAILED(CreateStdAccessibleObject(window, OBJID_CLIENT, __uuidof(IAccessible),
                                             reinterpret_cast<void**>(&standard))) ||
            standard == nullptr) {
            return nullptr;
        }
        return new ControlObject(id, windows, standard);
    }
    ControlObject(const ControlObject&) = delete;
    ControlObject& operator=(const ControlObject&) = delete;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(riid, __uuidof(IUnknown)) || IsEqualIID(riid, __uuidof(IDispatch)) || IsEqualIID(riid, __uuidof(IAccessible))) {
            *out = static_cast<IAccessible*>(this);
        } else if (IsEqualIID(riid, __uuidof(IOleWindow))) {
            *out = static_cast<IOleWindow*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) {
            delete this;
        }
        return static_cast<ULONG>(left);
    }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return standard_->GetTypeInfoCount(count); }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
        return standard_->GetTypeInfo(index, locale, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override {
        return standard_->GetIDsOfNames(riid, names, count, locale, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argument) override {
        return standard_->Invoke(member, riid, locale, flags, params, result, exception, argument);
    }

    // IAccessible: what the description says, the rest from the standard object.
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        if (name == nullptr) {
            return E_POINTER;
        }
        if (isSelf(child) && IsWindow(window_) != FALSE) {
            if (const auto ours = accessibleName(id_, windowText(window_))) {
                return giveString(*ours, name);
            }
        }
        return standard_->get_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
        if (description == nullptr) {
            return E_POINTER;
        }
        if (isSelf(child)) {
            if (const std::u16string_view ours = accessibleDescription(id_); !ours.empty()) {
                return giveString(ours, description);
            }
        }
        return standard_->get_accDescription(child, description);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (role == nullptr) {
            return E_POINTER;
        }
        if (isSelf(child)) {
            role->vt = VT_I4;
            role->lVal = roleOf(describe(id_).kind);
            return S_OK;
        }
        return standard_->get_accRole(child, role);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
        if (end == nullptr) {
            return E_POINTER;
        }
        if (direction == kNavLabelledBy || direction == kNavLabelFor) {
            VariantInit(end);
            const auto other = direction == kNavLabelledBy ? labelledBy(id_) : labelFor(id_);
            if (!isSelf(start) || !other || IsWindow(windows_[slot(*other)]) == FALSE) {
                return S_FALSE;
            }
            // Made here, in the process that answers the call: asking the
            // system for it would marshal it back to this apartment.
            ControlObject* object = create(*other, windows_);
            if (object == nullptr) {
                return E_FAIL;
            }
            end->vt = VT_DISPATCH;
            end->pdispVal = static_cast<IAccessible*>(object);
            return S_OK;
        }
        return standard_->accNavigate(direction, start, end);
    }

    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override { return standard_->get_accParent(parent); }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override { return standard_->get_accChildCount(count); }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
        return standard_->get_accChild(child, object);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        return standard_->get_accValue(child, value);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        return standard_->get_accState(child, state);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override { return standard_->get_accHelp(child, help); }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
        return standard_->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
        return standard_->get_accKeyboardShortcut(child, shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override { return standard_->get_accFocus(child); }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
        return standard_->get_accSelection(children);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        return standard_->get_accDefaultAction(child, action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override { return standard_->accSelect(flags, child); }
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override {
        return standard_->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override {
        return standard_->accHitTest(x, y, child);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        return standard_->accDoDefaultAction(child);
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override { return standard_->put_accName(child, name); }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
        return standard_->put_accValue(child, value);
    }

    // IOleWindow: the control's window, for WindowFromAccessibleObject.
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
        if (window == nullptr) {
            return E_POINTER;
        }
        *window = window_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL /*enter*/) override { return E_NOTIMPL; }

private:
    ControlObject(ControlId id, const ControlWindows& windows, IAccessible* standard)
        : window_(windows[slot(id)]), id_(id), windows_(windows), standard_(standard) {}
    ~ControlObject() { standard_->Release(); }

    LONG references_ = 1;
    HWND window_;
    ControlId id_;
    ControlWindows windows_;
    IAccessible* standard_;
};
#pragma GCC diagnostic pop

// The control's answer to WM_GETOBJECT for its client area; 0 leaves the
// question to the system.
LRESULT answerGetObject(HWND window, WPARAM wParam, const ChildControls& controls) {
    const ControlDescription* c = controls.controlOf(window);
    if (c == nullptr) {
        return 0;
    }
    ControlWindows windows{};
    for (const ControlId id : creationOrder()) {
        windows[slot(id)] = controls.window(id);
    }
    ControlObject* object = ControlObject::create(c->id, windows);
    if (object == nullptr) {
        return 0;
    }
    const LRESULT result = LresultFromObject(__uuidof(IAccessible), wParam, static_cast<IAccessible*>(object));
    object->Release();  // LresultFromObject holds its own reference until the object is fetched
    return result > 0 ? result : 0;
}

LRESULT CALLBACK controlProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR /*id*/,
                                  DWORD_PTR data) {
    switch (message) {
        case WM_GETOBJECT:
            // The object id arrives as a DWORD in a sign-extended or zero-extended lParam.
            if (static_cast<DWORD>(lParam) == static_cast<DWORD>(OBJID_CLIENT)) {
                if (const LRESULT answer = answerGetObject(window, wParam, *reinterpret_cast<const ChildControls*>(data));
                    answer != 0) {
                    return answer;
                }
            }
            break;
        case WM_NCDESTROY:
            RemoveWindowSubclass(window, controlProcedure, kSubclassId);
            break;
        default:
            break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

ControlAccessibility::ControlAccessibility(const ChildControls& controls) : controls_(controls) {
    for (const ControlId id : creationOrder()) {
        SetWindowSubclass(controls_.window(id), controlProcedure, kSubclassId,
                          reinterpret_cast<DWORD_PTR>(&controls_));
    }
}

ControlAccessibility::~ControlAccessibility() {
    for (const ControlId id : creationOrder()) {
        if (const HWND window = controls_.window(id); IsWindow(window) != FALSE) {
            RemoveWindowSubclass(window, controlProcedure, kSubclassId);
        }
    }
}

ComApartment::ComApartment() : entered_(SUCCEEDED(OleInitialize(nullptr))) {}

ComApartment::~ComApartment() {
    if (entered_) {
        OleUninitialize();
    }
}

}  // namespace tippomat::win32

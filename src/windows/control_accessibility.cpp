/*
 * Gives the main window's client area and each visible control an MSAA object built in front of
 * the system's standard object. ControlAccessibility subclasses those windows. On WM_GETOBJECT for
 * the client area, it makes a ControlObject for a control's window or a MainClientObject for any
 * other window, and returns it through LresultFromObject. StandardInFront forwards every call to
 * the standard object. The two subclasses override only the name, description, role, navigation
 * and child list that the accessible texts define. Each object carries its own copy of the window
 * handles, and the COM apartment entered on the first request is left in the destructor.
 */
#include "windows/control_accessibility.h"

#include <commctrl.h>
#include <ole2.h>
#include <oleacc.h>

#include <array>
#include <optional>
#include <string>

#include "window/accessible_texts.h"
#include "windows/controls.h"

namespace tippomat::win32 {
namespace {

// Relations asked for through accNavigate, as screen readers read them from
// MSAA objects (the values of the IAccessible2 relations of the same name).
constexpr long kNavLabelFor = 0x1002;
constexpr long kNavLabelledBy = 0x1003;

// Subclasses are keyed by procedure and id on each window, so one id serves the main window and
// every control alike.
constexpr UINT_PTR kSubclassId = 1;

// Every control's window, by its place in ControlId.
using ControlWindows = std::array<HWND, std::tuple_size_v<decltype(WindowDescription::controls)>>;

// ControlId enumerators count from 0 in table order, one array slot per control. The timer has no
// window, so its slot stays null.
std::size_t slot(ControlId id) { return static_cast<std::size_t>(id); }

// Only a VT_I4 CHILDID_SELF counts as the object itself. Any other child falls through to the
// standard object.
bool isSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

// The timer has no window and so never gets an object here; ROLE_SYSTEM_CLIENT is only the value
// the switch falls out to.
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

// The BSTR is allocated from the view's length, so the text needs no terminating null, and the
// caller owns the string. The cast relies on char16_t and OLECHAR both being 16-bit on Windows.
HRESULT giveString(std::u16string_view text, BSTR* out) {
    *out = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                             static_cast<UINT>(text.size()));
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The place of a control in the reading order, or -1.
int readingPlace(ControlId id) {
    // A control missing from the reading order gives -1. In accNavigate, NEXT from it then lands
    // on place 0 and PREVIOUS on -2, which finds nothing.
    const auto order = readingOrder();
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// An MSAA object that answers with the system's standard object for its
// window, for whatever a subclass does not answer itself. Holds window
// handles only, so that it stays harmless when a screen reader keeps it
// beyond the window's life. COM interfaces have no virtual destructor: the
// object deletes itself at its last Release, never through an interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class StandardInFront : public IAccessible, public IOleWindow {
public:
    // A copy would share standard_ and the count, so the standard object would be released twice.
    StandardInFront(const StandardInFront&) = delete;
    StandardInFront& operator=(const StandardInFront&) = delete;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        // Null out-pointers are refused before anything is written.
        if (out == nullptr) {
            return E_POINTER;
        }
        // IUnknown, IDispatch and IAccessible all map to the IAccessible base, since IAccessible
        // derives from both. IOleWindow is a separate base with its own vtable, so it gets its own
        // cast.
        if (IsEqualIID(riid, __uuidof(IUnknown)) || IsEqualIID(riid, __uuidof(IDispatch)) ||
            IsEqualIID(riid, __uuidof(IAccessible))) {
            *out = static_cast<IAccessible*>(this);
        } else if (IsEqualIID(riid, __uuidof(IOleWindow))) {
            *out = static_cast<IOleWindow*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        // By the COM rule, a successful query hands the caller a reference of its own.
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return static_cast<ULONG>(InterlockedIncrement(&references_));
    }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count after the decrement is returned. Deleting through the virtual destructor also
        // destroys the derived object's members.
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) {
            delete this;
        }
        return static_cast<ULONG>(left);
    }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        // Type information and late-bound Invoke calls are answered by the standard object itself,
        // not by the overrides in the subclasses.
        return standard_->GetTypeInfoCount(count);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
        return standard_->GetTypeInfo(index, locale, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override {
        return standard_->GetIDsOfNames(riid, names, count, locale, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID riid, LCID locale, WORD flags,
                                     DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                     UINT* argument) override {
        return standard_->Invoke(member, riid, locale, flags, params, result, exception, argument);
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        // Every IAccessible call passes through unchanged, children included. The subclasses
        // override a few of them and call these for anything they do not answer.
        return standard_->get_accParent(parent);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
        return standard_->get_accChildCount(count);
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
        return standard_->get_accChild(child, object);
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        return standard_->get_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        return standard_->get_accValue(child, value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
        return standard_->get_accDescription(child, description);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        return standard_->get_accRole(child, role);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        return standard_->get_accState(child, state);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
        return standard_->get_accHelp(child, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
        return standard_->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
        return standard_->get_accKeyboardShortcut(child, shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override {
        return standard_->get_accFocus(child);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
        return standard_->get_accSelection(children);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        return standard_->get_accDefaultAction(child, action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
        return standard_->accSelect(flags, child);
    }
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                          VARIANT child) override {
        return standard_->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
        return standard_->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override {
        return standard_->accHitTest(x, y, child);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        return standard_->accDoDefaultAction(child);
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
        return standard_->put_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
        return standard_->put_accValue(child, value);
    }

    // IOleWindow: the window, for WindowFromAccessibleObject.
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
        // The stored handle is returned as it is, without checking that the window still exists.
        if (window == nullptr) {
            return E_POINTER;
        }
        *window = window_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL /*enter*/) override { return E_NOTIMPL; }

protected:
    // Takes over the reference to `standard`.
    StandardInFront(HWND window, IAccessible* standard) : window_(window), standard_(standard) {}
    // This releases the one reference taken over at construction. It runs only from Release, when
    // the count reaches zero.
    virtual ~StandardInFront() { standard_->Release(); }

    [[nodiscard]] HWND window() const { return window_; }

    // The system's standard object for the window's client area.
    static IAccessible* standardObject(HWND window) {
        // A failure gives nullptr, which each create turns into no object. On success the caller
        // owns the returned reference.
        IAccessible* standard = nullptr;
        if (FAILED(CreateStdAccessibleObject(window, OBJID_CLIENT, __uuidof(IAccessible),
                                             reinterpret_cast<void**>(&standard)))) {
            return nullptr;
        }
        return standard;
    }

private:
    // This starts at 1 because the creator holds the first reference. answerGetObject releases it
    // after LresultFromObject, and accNavigate passes it on in the VARIANT.
    LONG references_ = 1;
    HWND window_;
    IAccessible* standard_;
};

// One control: the role, name, description and label relations of the
// window description, and its neighbours in reading order.
class ControlObject final : public StandardInFront {
public:
    // The object of the control `id`; `windows` holds every control's window.
    static ControlObject* create(ControlId id, const ControlWindows& windows) {
        // The standard object is made for the control's own window. If it fails, no half-built
        // object is returned.
        IAccessible* standard = standardObject(windows[slot(id)]);
        return standard == nullptr ? nullptr : new ControlObject(id, windows, standard);
    }

    // Null out-pointers are refused first; only the self case is answered here, and other children
    // go to the standard object.
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        if (name == nullptr) {
            return E_POINTER;
        }
        // The name is built from the window's current text, so it is computed only while the
        // window exists. When accessibleName gives nothing, the standard name is used.
        if (isSelf(child) && IsWindow(window()) != FALSE) {
            if (const auto ours = accessibleName(id_, windowText(window()))) {
                return giveString(*ours, name);
            }
        }
        return StandardInFront::get_accName(child, name);
    }
    // Null out-pointers are refused first.
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
        if (description == nullptr) {
            return E_POINTER;
        }
        if (isSelf(child)) {
            // An empty description means none of ours, so the standard object answers.
            if (const std::u16string_view ours = accessibleDescription(id_); !ours.empty()) {
                return giveString(ours, description);
            }
        }
        return StandardInFront::get_accDescription(child, description);
    }
    // Null out-pointers are refused first.
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (role == nullptr) {
            return E_POINTER;
        }
        // The role comes from the description's kind, not the window class. For example, a TextBox
        // answers ROLE_SYSTEM_TEXT.
        if (isSelf(child)) {
            role->vt = VT_I4;
            role->lVal = roleOf(controlDescription(id_).kind);
            return S_OK;
        }
        return StandardInFront::get_accRole(child, role);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
        // Null out-pointers are refused first.
        if (end == nullptr) {
            return E_POINTER;
        }
        // This stays empty when there is no relation or the neighbour would fall past either end.
        std::optional<ControlId> other;
        switch (direction) {
            case kNavLabelledBy:
                other = labelledBy(id_);
                break;
            case kNavLabelFor:
                other = labelFor(id_);
                break;
            case NAVDIR_NEXT:
            case NAVDIR_PREVIOUS: {
                const auto order = readingOrder();
                // Example: from place 2, NEXT gives 3. From the last place, next equals the size
                // and nothing is found.
                const int next = readingPlace(id_) + (direction == NAVDIR_NEXT ? 1 : -1);
                if (next >= 0 && next < static_cast<int>(order.size())) {
                    other = order[static_cast<std::size_t>(next)];
                }
                break;
            }
            default:
                // Other directions go to the standard object before end is touched.
                return StandardInFront::accNavigate(direction, start, end);
        }
        // The variant is set to VT_EMPTY before any S_FALSE, so the caller never reads garbage.
        VariantInit(end);
        // Navigation is answered only from the object itself, and only to a window that still
        // exists.
        if (!isSelf(start) || !other || IsWindow(windows_[slot(*other)]) == FALSE) {
            return S_FALSE;
        }
        // Made here, in the process that answers the call, with no round
        // trip through the system.
        ControlObject* object = create(*other, windows_);
        if (object == nullptr) {
            return E_FAIL;
        }
        end->vt = VT_DISPATCH;
        // The VARIANT takes over the object's initial reference.
        end->pdispVal = static_cast<IAccessible*>(object);
        return S_OK;
    }

private:
    ControlObject(ControlId id, const ControlWindows& windows, IAccessible* standard)
        : StandardInFront(windows[slot(id)], standard), id_(id), windows_(windows) {}

    ControlId id_;
    ControlWindows windows_;
};

// The main window's client area: its controls as children in reading order,
// not in the z-order the standard object follows (which is the tab order).
class MainClientObject final : public StandardInFront {
public:
    // Like ControlObject::create, but the standard object is made for the main window's client
    // area.
    static MainClientObject* create(HWND window, const ControlWindows& windows) {
        IAccessible* standard = standardObject(window);
        return standard == nullptr ? nullptr : new MainClientObject(window, windows, standard);
    }

    // Null out-pointers are refused first. The count is the reading order's length, not the number
    // of child windows.
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
        if (count == nullptr) {
            return E_POINTER;
        }
        *count = static_cast<long>(readingOrder().size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
        // Null out-pointers are refused first.
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        const auto order = readingOrder();
        // Children are numbered from 1, so child 1 is order[0]. CHILDID_SELF (0), other variant
        // types and numbers past the end give E_INVALIDARG.
        if (child.vt != VT_I4 || child.lVal < 1 || child.lVal > static_cast<long>(order.size())) {
            return E_INVALIDARG;
        }
        // This can return S_FALSE with *object left null when that control's window is gone.
        return dispatchOf(order[static_cast<std::size_t>(child.lVal - 1)], object);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
        // Null out-pointers are refused first.
        if (end == nullptr) {
            return E_POINTER;
        }
        // Only the first and last child from the object itself are answered here; every other
        // request goes to the standard object.
        if ((direction != NAVDIR_FIRSTCHILD && direction != NAVDIR_LASTCHILD) || !isSelf(start)) {
            return StandardInFront::accNavigate(direction, start, end);
        }
        VariantInit(end);
        const auto order = readingOrder();
        IDispatch* object = nullptr;
        const HRESULT result =
            dispatchOf(direction == NAVDIR_FIRSTCHILD ? order.front() : order.back(), &object);
        // S_FALSE or E_FAIL is returned as is, and end stays VT_EMPTY.
        if (result != S_OK) {
            return result;
        }
        end->vt = VT_DISPATCH;
        end->pdispVal = object;
        return S_OK;
    }

private:
    MainClientObject(HWND window, const ControlWindows& windows, IAccessible* standard)
        : StandardInFront(window, standard), windows_(windows) {}

    // Returns S_FALSE for a destroyed window and E_FAIL when the standard object cannot be made.
    // On success the caller gets the new object's initial reference.
    HRESULT dispatchOf(ControlId id, IDispatch** object) const {
        if (IsWindow(windows_[slot(id)]) == FALSE) {
            return S_FALSE;
        }
        ControlObject* control = ControlObject::create(id, windows_);
        if (control == nullptr) {
            return E_FAIL;
        }
        *object = static_cast<IAccessible*>(control);
        return S_OK;
    }

    ControlWindows windows_;
};
#pragma GCC diagnostic pop

// `data` is the ControlAccessibility pointer given to SetWindowSubclass. Every message this does
// not answer reaches DefSubclassProc.
LRESULT CALLBACK subclassProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT_PTR /*id*/, DWORD_PTR data) {
    switch (message) {
        case WM_GETOBJECT:
            // The object id arrives as a DWORD in a sign-extended or zero-extended lParam.
            if (static_cast<DWORD>(lParam) == static_cast<DWORD>(OBJID_CLIENT)) {
                if (const LRESULT answer =
                        reinterpret_cast<ControlAccessibility*>(data)->answerGetObject(window,
                                                                                       wParam);
                    answer != 0) {
                    return answer;
                }
            }
            break;
        // The subclass is removed while the window is being destroyed, and the message still goes
        // on to the default procedure.
        case WM_NCDESTROY:
            RemoveWindowSubclass(window, subclassProcedure, kSubclassId);
            break;
        default:
            break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

// The main window and every visible control point at this object. controls_ is a reference, so the
// ChildControls must outlive it.
ControlAccessibility::ControlAccessibility(HWND main, const ChildControls& controls)
    : main_(main), controls_(controls) {
    SetWindowSubclass(main_, subclassProcedure, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    for (const ControlId id : creationOrder()) {
        SetWindowSubclass(controls_.window(id), subclassProcedure, kSubclassId,
                          reinterpret_cast<DWORD_PTR>(this));
    }
}

ControlAccessibility::~ControlAccessibility() {
    // A window that is already destroyed removed its subclass itself at WM_NCDESTROY.
    if (IsWindow(main_) != FALSE) {
        RemoveWindowSubclass(main_, subclassProcedure, kSubclassId);
    }
    for (const ControlId id : creationOrder()) {
        if (const HWND window = controls_.window(id); IsWindow(window) != FALSE) {
            RemoveWindowSubclass(window, subclassProcedure, kSubclassId);
        }
    }
    // The apartment is left only if answerGetObject entered it.
    if (inApartment_) {
        CoUninitialize();  // objects a screen reader still holds are cut off here
    }
}

LRESULT ControlAccessibility::answerGetObject(HWND window, WPARAM wParam) {
    // COM is entered on the first request, on the thread that receives WM_GETOBJECT. If that
    // fails, the request is left to the default handling.
    if (!inApartment_) {
        // Already in one (S_FALSE) counts too: it is left as often as entered.
        inApartment_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        if (!inApartment_) {
            return 0;
        }
    }
    // These are copies of the handles, so the objects do not depend on this object or on the
    // ChildControls. The timer's slot stays null.
    ControlWindows windows{};
    for (const ControlId id : creationOrder()) {
        windows[slot(id)] = controls_.window(id);
    }
    IAccessible* object = nullptr;
    // The main window is not a described control, so it gets the client-area object.
    if (const ControlDescription* c = controls_.controlOf(window)) {
        object = ControlObject::create(c->id, windows);
    } else {
        object = MainClientObject::create(window, windows);
    }
    if (object == nullptr) {
        return 0;
    }
    const LRESULT result = LresultFromObject(__uuidof(IAccessible), wParam, object);
    object->Release();  // LresultFromObject holds its own reference until the object is fetched
    // A negative result is a failed HRESULT. It is mapped to 0 so the subclass procedure falls
    // back to the default handling.
    return result > 0 ? result : 0;
}

}  // namespace tippomat::win32

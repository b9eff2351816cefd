#pragma once

// Reads a control's MSAA object as a screen reader does: its role, name,
// description, state and the controls it is labelled by and a label for
// (accNavigate with the relations screen readers ask for). One line of
// "key=value" fields separated by '\t':
//   role=<number>\tname=<text>\tdescription=<text>\tstate=<hex>\tlabelledby=<name>\tlabelfor=<name>
// where a missing text is "-" and an object that cannot be had gives
// "error=<hresult>". Used in the inspector's own process and, through its
// hook, inside Tippomat's.

#include <windows.h>
#include <oleacc.h>

#include <cstdio>
#include <string>

namespace msaa {

constexpr long kNavLabelFor = 0x1002;
constexpr long kNavLabelledBy = 0x1003;

inline std::wstring text(HRESULT result, BSTR value) {
    std::wstring out =
        SUCCEEDED(result) && value != nullptr ? std::wstring(value, SysStringLen(value)) : L"-";
    SysFreeString(value);
    return out;
}

inline std::wstring relatedName(IAccessible* object, long relation) {
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    VARIANT end{};
    VariantInit(&end);
    const HRESULT navigated = object->accNavigate(relation, self, &end);
    if (navigated != S_OK || end.vt != VT_DISPATCH || end.pdispVal == nullptr) {
        VariantClear(&end);
        if (FAILED(navigated)) {
            wchar_t code[24];
            std::swprintf(code, 24, L"error=%08lx", static_cast<unsigned long>(navigated));
            return code;
        }
        return L"-";
    }
    IAccessible* other = nullptr;
    std::wstring name = L"-";
    if (SUCCEEDED(end.pdispVal->QueryInterface(__uuidof(IAccessible),
                                               reinterpret_cast<void**>(&other)))) {
        BSTR value = nullptr;
        const HRESULT got = other->get_accName(self, &value);  // before value is read
        name = text(got, value);
        other->Release();
    }
    VariantClear(&end);
    return name;
}

inline std::wstring describe(HWND control) {
    IAccessible* object = nullptr;
    const HRESULT got =
        AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                   reinterpret_cast<void**>(&object));
    if (FAILED(got) || object == nullptr) {
        wchar_t code[16];
        std::swprintf(code, 16, L"%08lx", static_cast<unsigned long>(got));
        return std::wstring(L"error=") + code;
    }
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    VARIANT role{};
    VARIANT state{};
    object->get_accRole(self, &role);
    object->get_accState(self, &state);
    BSTR name = nullptr;
    BSTR description = nullptr;
    const HRESULT gotName = object->get_accName(self, &name);
    const HRESULT gotDescription = object->get_accDescription(self, &description);
    wchar_t numbers[64];
    std::swprintf(numbers, 64, L"role=%ld\tstate=%lx", role.vt == VT_I4 ? role.lVal : -1L,
                  state.vt == VT_I4 ? static_cast<unsigned long>(state.lVal) : 0UL);
    std::wstring line = numbers;
    line += L"\tname=" + text(gotName, name);
    line += L"\tdescription=" + text(gotDescription, description);
    line += L"\tlabelledby=" + relatedName(object, kNavLabelledBy);
    line += L"\tlabelfor=" + relatedName(object, kNavLabelFor);
    object->Release();
    return line;
}

}  // namespace msaa

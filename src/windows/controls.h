#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "runtime/button.h"
#include "runtime/label.h"
#include "runtime/text_box.h"

namespace tippomat::win32 {

// UTF-16 both ways: wchar_t is 16 bits wide on Windows.
[[nodiscard]] std::wstring wide(std::u16string_view text);
[[nodiscard]] std::u16string windowText(HWND window);

// A single-line EDIT control. Its parent turns EN_CHANGE into the change
// handler; SetWindowText sends EN_CHANGE before it returns, so setText runs
// the handler nested, as typing does.
class EditBox final : public TextBox {
public:
    explicit EditBox(HWND window) : window_(window) {}
    [[nodiscard]] std::u16string text() const override;
    // Keeps the caret where it stood, or at the end when the text got shorter.
    void setText(std::u16string_view text) override;

private:
    HWND window_;
};

// A STATIC control.
class StaticLabel final : public Label {
public:
    explicit StaticLabel(HWND window) : window_(window) {}
    [[nodiscard]] std::u16string caption() const override;
    void setCaption(std::u16string_view caption) override;

private:
    HWND window_;
};

// A BUTTON control. Windows delivers no BN_CLICKED from a disabled button.
// Its tooltip lives in a tooltip control made at the first tooltip text and
// owned by the button's parent, which destroys it with itself.
class PushButton final : public Button {
public:
    explicit PushButton(HWND window) : window_(window) {}
    [[nodiscard]] std::u16string caption() const override;
    void setCaption(std::u16string_view caption) override;
    [[nodiscard]] bool enabled() const override;
    void setEnabled(bool enabled) override;
    [[nodiscard]] std::u16string toolTip() const override { return toolTip_; }
    void setToolTip(std::u16string_view text) override;

private:
    HWND window_;
    HWND tips_ = nullptr;
    std::u16string toolTip_;
};

}  // namespace tippomat::win32

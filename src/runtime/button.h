#pragma once

#include <string>
#include <string_view>

namespace tippomat {

// A push button. A disabled button delivers no click.
class Button {
public:
    virtual ~Button() = default;
    [[nodiscard]] virtual std::u16string caption() const = 0;
    virtual void setCaption(std::u16string_view caption) = 0;
    [[nodiscard]] virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    // The text shown while the pointer rests on the button; none when empty.
    [[nodiscard]] virtual std::u16string toolTip() const = 0;
    virtual void setToolTip(std::u16string_view text) = 0;
};

}  // namespace tippomat

#pragma once

#include <string>
#include <string_view>

namespace tippomat {

// A single-line text box. Setting the text runs the box's change handler
// before setText returns, exactly as an edit by the user does; a change
// handler that sets its own box's text therefore runs nested in itself.
class TextBox {
public:
    virtual ~TextBox() = default;
    [[nodiscard]] virtual std::u16string text() const = 0;
    virtual void setText(std::u16string_view text) = 0;
};

}  // namespace tippomat

#pragma once

#include <string>
#include <string_view>

namespace tippomat {

// A static text the program rewrites.
class Label {
public:
    virtual ~Label() = default;
    [[nodiscard]] virtual std::u16string caption() const = 0;
    virtual void setCaption(std::u16string_view caption) = 0;
};

}  // namespace tippomat

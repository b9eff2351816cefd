#pragma once

namespace tippomat {

// The random generator used for the waits. reseed() takes a fresh seed from
// the clock; next() yields a single-precision value v with 0 <= v < 1.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual void reseed() = 0;
    [[nodiscard]] virtual float next() = 0;
};

}  // namespace tippomat

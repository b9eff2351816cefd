#pragma once

#include "runtime/random_source.h"

namespace tippomat {

// A random whole number: reseeds the generator, takes its next value r and
// returns floor((second - first + 1) * r + first), evaluated in double
// precision.
[[nodiscard]] double Zufallszahl(double first, double second, RandomSource& random);

}  // namespace tippomat

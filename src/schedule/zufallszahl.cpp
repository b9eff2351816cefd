#include "schedule/zufallszahl.h"

#include <cmath>

namespace tippomat {

double Zufallszahl(double first, double second, RandomSource& random) {
    random.reseed();
    const double r = random.next();
    return std::floor((second - first + 1.0) * r + first);
}

}  // namespace tippomat

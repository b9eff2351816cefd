#include "schedule/bound_problem.h"

namespace tippomat {

std::u16string messageFor(const BoundProblem& problem, char16_t separator) {
    const std::u16string field = problem.field == BoundField::First ? u"ersten" : u"zweiten";
    switch (problem.fault) {
        case BoundFault::NotANumber:
            return u"Bitte im " + field + u" Feld eine Zahl eingeben.";
        case BoundFault::Negative:
            return u"Die Sekunden im " + field + u" Feld dürfen nicht negativ sein.";
        case BoundFault::TooLarge:
            return u"Die Zahl im " + field + u" Feld ist zu groß. Höchstens 2147483" +
                   std::u16string(1, separator) + u"647 Sekunden sind möglich.";
    }
    return {};
}

}  // namespace tippomat

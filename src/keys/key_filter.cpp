/*
 * Accepts codes in the ASCII ranges '0'–'9', 'A'–'Z' and 'a'–'z'.
 */
#include "keys/key_filter.h"

namespace tippomat {

bool isSendableKeyCode(std::int16_t code) {
    return (code >= 48 && code <= 57) || (code >= 65 && code <= 90) || (code >= 97 && code <= 122);
}

}  // namespace tippomat

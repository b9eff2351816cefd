/*
 * Shows the chosen key upper-cased by asciiUpper, between single quotes.
 */
#include "keys/key_caption.h"

#include "runtime/numbers.h"

namespace tippomat {

std::u16string keyCaption(char16_t key) { return std::u16string{u'\'', asciiUpper(key), u'\''}; }

}  // namespace tippomat

#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "linux/x11/keymap.h"

namespace tippomat::x11 {

// A keymap as text, one line per key type and per key that types something
// or sets a modifier (numbers in hex where X11 tools show them in hex):
//   keycodes <min> <max>
//   type <mods> <levels> <mods>:<level> ...          (types in order, from 0)
//   key <code> <modmap> <wrap|clamp|redirect:<g>> <type> <keysym>... | <type> <keysym>...
// `|` separates the key's groups. Lines starting with # are comments.
void writeKeymapText(std::ostream& out, const Keymap& keymap);
// The keymap, or none with `error` saying which line is wrong.
[[nodiscard]] std::optional<Keymap> readKeymapText(std::istream& in, std::string& error);

}  // namespace tippomat::x11

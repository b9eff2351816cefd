#include "keymap_text.h"

#include <istream>
#include <ostream>
#include <sstream>

namespace tippomat::x11 {
namespace {

std::string outOfRangeText(const Key& key) {
    switch (key.outOfRange) {
        case OutOfRangeGroup::Clamp:
            return "clamp";
        case OutOfRangeGroup::Redirect:
            return "redirect:" + std::to_string(key.redirectGroup);
        case OutOfRangeGroup::Wrap:
            break;
    }
    return "wrap";
}

bool readOutOfRange(const std::string& word, Key& key) {
    if (word == "wrap" || word == "clamp") {
        key.outOfRange = word == "wrap" ? OutOfRangeGroup::Wrap : OutOfRangeGroup::Clamp;
        return true;
    }
    if (word.starts_with("redirect:")) {
        key.outOfRange = OutOfRangeGroup::Redirect;
        key.redirectGroup = std::stoi(word.substr(9));
        return true;
    }
    return false;
}

}  // namespace

void writeKeymapText(std::ostream& out, const Keymap& keymap) {
    out << std::hex << std::showbase;
    out << "keycodes " << std::dec << keymap.minKeycode << ' ' << keymap.maxKeycode << std::hex
        << '\n';
    for (const KeyType& type : keymap.types) {
        out << "type " << type.mods << ' ' << std::dec << type.levels << std::hex;
        for (const LevelEntry& entry : type.entries) {
            out << ' ' << entry.mods << ':' << std::dec << entry.level << std::hex;
        }
        out << '\n';
    }
    for (int code = keymap.minKeycode; code <= keymap.maxKeycode; ++code) {
        const Key& key = keymap.keys.at(static_cast<std::size_t>(code));
        if (key.groups.empty() && key.modmap == 0) {
            continue;
        }
        out << "key " << std::dec << code << std::hex << ' ' << key.modmap << ' '
            << outOfRangeText(key);
        for (std::size_t g = 0; g < key.groups.size(); ++g) {
            out << (g == 0 ? " " : " | ") << std::dec << key.groups[g].type << std::hex;
            for (const Keysym symbol : key.groups[g].symbols) {
                out << ' ' << symbol;
            }
        }
        out << '\n';
    }
    out << std::dec << std::noshowbase;
}

std::optional<Keymap> readKeymapText(std::istream& in, std::string& error) {
    Keymap keymap;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream words(line);
        std::string what;
        if (!(words >> what) || what.starts_with('#')) {
            continue;
        }
        bool ok = true;
        if (what == "keycodes") {
            ok = static_cast<bool>(words >> keymap.minKeycode >> keymap.maxKeycode) &&
                 keymap.minKeycode >= 0 && keymap.maxKeycode < 256;
        } else if (what == "type") {
            KeyType& type = keymap.types.emplace_back();
            ok = static_cast<bool>(words >> std::hex >> type.mods >> std::dec >> type.levels);
            std::string entry;
            while (ok && words >> entry) {
                const auto colon = entry.find(':');
                ok = colon != std::string::npos;
                if (ok) {
                    type.entries.push_back(
                        {static_cast<unsigned>(std::stoul(entry.substr(0, colon), nullptr, 16)),
                         std::stoi(entry.substr(colon + 1))});
                }
            }
        } else if (what == "key") {
            int code = 0;
            std::string range;
            ok = static_cast<bool>(words >> code) && code >= 0 && code < 256;
            Key key;
            ok = ok && static_cast<bool>(words >> std::hex >> key.modmap >> range) &&
                 readOutOfRange(range, key);
            std::string word;
            while (ok && words >> word) {
                if (word == "|" || key.groups.empty()) {
                    KeyGroup& group = key.groups.emplace_back();
                    if (word == "|") {
                        ok = static_cast<bool>(words >> word);
                    }
                    group.type = ok ? std::stoi(word) : 0;
                    ok = ok && group.type >= 0 &&
                         static_cast<std::size_t>(group.type) < keymap.types.size();
                } else {
                    key.groups.back().symbols.push_back(
                        static_cast<Keysym>(std::stoul(word, nullptr, 16)));
                }
            }
            if (ok) {
                keymap.keys.at(static_cast<std::size_t>(code)) = std::move(key);
            }
        } else {
            ok = false;
        }
        if (!ok) {
            error = "line " + std::to_string(number) + ": " + line;
            return std::nullopt;
        }
    }
    return keymap;
}

}  // namespace tippomat::x11

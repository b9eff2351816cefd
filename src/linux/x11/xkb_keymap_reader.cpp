#include "linux/x11/xkb_keymap_reader.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <memory>

namespace tippomat::x11 {
namespace {

struct XkbFree {
    void operator()(XkbDescPtr xkb) const { XkbFreeKeyboard(xkb, 0, True); }
};

OutOfRangeGroup outOfRange(unsigned groupInfo) {
    switch (XkbOutOfRangeGroupAction(groupInfo)) {
        case XkbRedirectIntoRange:
            return OutOfRangeGroup::Redirect;
        case XkbClampIntoRange:
            return OutOfRangeGroup::Clamp;
        default:
            return OutOfRangeGroup::Wrap;
    }
}

}  // namespace

std::optional<Keymap> readXkbKeymap(Display* display) {
    const std::unique_ptr<XkbDescRec, XkbFree> xkb(
        XkbGetMap(display, XkbAllClientInfoMask, XkbUseCoreKbd));
    if (!xkb || xkb->map == nullptr) {
        return std::nullopt;
    }
    Keymap keymap;
    keymap.minKeycode = xkb->min_key_code;
    keymap.maxKeycode = xkb->max_key_code;
    for (int i = 0; i < xkb->map->num_types; ++i) {
        const XkbKeyTypeRec& source = xkb->map->types[i];
        KeyType& type = keymap.types.emplace_back();
        type.mods = source.mods.mask;
        type.levels = source.num_levels;
        for (int e = 0; e < source.map_count; ++e) {
            if (source.map[e].active) {
                type.entries.push_back({source.map[e].mods.mask, source.map[e].level});
            }
        }
    }
    for (int code = keymap.minKeycode; code <= keymap.maxKeycode; ++code) {
        Key& key = keymap.keys.at(static_cast<std::size_t>(code));
        key.modmap = xkb->map->modmap != nullptr ? xkb->map->modmap[code] : 0U;
        const unsigned info = XkbKeyGroupInfo(xkb.get(), code);
        key.outOfRange = outOfRange(info);
        key.redirectGroup = XkbOutOfRangeGroupNumber(info);
        for (int g = 0; g < XkbKeyNumGroups(xkb.get(), code); ++g) {
            KeyGroup& group = key.groups.emplace_back();
            group.type = xkb->map->key_sym_map[code].kt_index[g];
            for (int level = 0; level < XkbKeyGroupWidth(xkb.get(), code, g); ++level) {
                group.symbols.push_back(
                    static_cast<Keysym>(XkbKeySymEntry(xkb.get(), code, level, g)));
            }
        }
    }
    return keymap;
}

}  // namespace tippomat::x11

#include "platform/keyboard_hook.h"

namespace platform {

HookKey HookKey::of(NamedKey key, int code) {
    HookKey k;
    k.named = key;
    k.code = code;
    return k;
}

HookKey HookKey::plain(const QString& character, std::optional<int> vk, int code) {
    HookKey k;
    k.character = character;
    k.vk = vk;
    k.code = code;
    return k;
}

QString HookKey::text_form() const {
    if (named)
        return named_key_text(*named);
    if (!character.isEmpty())
        return character;
    if (vk)
        return QStringLiteral("<%1>").arg(*vk);
    return QStringLiteral("<code %1>").arg(code);
}

bool HookKey::operator==(const HookKey& other) const {
    if (named != other.named || code != other.code)
        return false;
    if (code != 0)
        return true;
    return character == other.character && vk == other.vk;
}

size_t qHash(const HookKey& key, size_t seed) {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, key.named ? int(*key.named) + 1 : 0);
    seed = combine(seed, key.code);
    if (key.code == 0) {
        seed = combine(seed, key.character);
        seed = combine(seed, key.vk ? *key.vk : -1);
    }
    return seed;
}

KeyboardHook::~KeyboardHook() = default;

} // namespace platform

#pragma once

#include "platform/named_key.h"
#include "platformdesktop_export.h"

#include <optional>

// Translations between X keysyms (plain unsigned long here, as Xlib's KeySym), named keys,
// characters and Windows virtual-key codes.
namespace platform::x11 {

// The keysym a named key is pressed with (the left-hand variant for the plain modifiers).
PLATFORMDESKTOP_EXPORT unsigned long named_key_keysym(NamedKey key);

// The named key a keysym stands for, if it names one.
PLATFORMDESKTOP_EXPORT std::optional<NamedKey> keysym_named_key(unsigned long keysym);

// The character a keysym produces; 0 for none (function keys, dead keys, ...).
PLATFORMDESKTOP_EXPORT char32_t keysym_to_unicode(unsigned long keysym);

// The keysym that produces a character (a legacy keysym where one exists, else the Unicode one).
PLATFORMDESKTOP_EXPORT unsigned long unicode_to_keysym(char32_t cp);

// The Windows virtual-key code of the key whose unshifted keysym this is: letters, digits, the
// numeric keypad and the US layout's punctuation keys. Absent for other keys.
PLATFORMDESKTOP_EXPORT std::optional<int> keysym_vk_code(unsigned long keysym);

// Whether the keysym is one of the keypad's navigation keysyms that become digits under NumLock.
PLATFORMDESKTOP_EXPORT bool is_keypad_navigation(unsigned long keysym);

} // namespace platform::x11

#pragma once

#include "platform/named_key.h"
#include "platformdesktop_export.h"

#include <QHashFunctions>
#include <QString>
#include <functional>
#include <optional>

namespace platform {

// One key as a global hook reports it: either a named key, or a plain key carrying the character
// it produces under the current layout and modifiers (possibly empty) and its Windows virtual-key
// code (possibly absent). Named keys carry neither.
struct PLATFORMDESKTOP_EXPORT HookKey {
    std::optional<NamedKey> named;
    QString character;
    std::optional<int> vk;
    // The system's own identity of the physical key (an X keycode); 0 when unknown. When both
    // sides have one it alone decides equality, so a key pressed under one modifier state and
    // released under another is still the same key.
    int code = 0;

    static HookKey of(NamedKey key, int code = 0);
    static HookKey plain(const QString& character, std::optional<int> vk, int code = 0);

    bool is_named() const { return named.has_value(); }
    bool is(NamedKey key) const { return named == key; }

    // Printable description, used when no naming rule applies: the named key's name, the
    // character, or "<vk>" / "<code N>".
    QString text_form() const;

    bool operator==(const HookKey& other) const;
};

PLATFORMDESKTOP_EXPORT size_t qHash(const HookKey& key, size_t seed = 0);

// A global keyboard listener: it observes every key press and release on the desktop, whichever
// application has the focus (keys still reach that application). One listener runs once.
class PLATFORMDESKTOP_EXPORT KeyboardHook {
public:
    // A key callback returns false to end the listener. Both run on the listener's own thread,
    // one at a time. on_finished runs there last, after the final key callback.
    struct Callbacks {
        std::function<bool(const HookKey&)> on_press;
        std::function<bool(const HookKey&)> on_release;
        std::function<void()> on_finished;
    };

    virtual ~KeyboardHook();

    // Starts listening on a thread of the listener's own. Throws DesktopError when the listener
    // cannot start (no display, no recording support); no callback runs then.
    virtual void start(Callbacks callbacks) = 0;
    // Asks the listener to end; returns at once. Safe from any thread, from a callback too, and
    // before start or after the end.
    virtual void stop() = 0;
    // Blocks until the listener's thread has ended (at once when it never started). Not from a
    // callback.
    virtual void wait() = 0;
};

} // namespace platform

#pragma once

#include "platform/keyboard_injector.h"
#include "platformdesktop_export.h"

#include <QHash>
#include <QList>
#include <mutex>

struct _XDisplay;

namespace platform::x11 {

// Keyboard input through the XTEST extension, on a connection of its own. Every event is
// followed by a round trip, so it has reached the server when the call returns. A key the
// keymap lacks (F13-F24 on most keymaps, characters of other layouts) is produced by mapping it
// for a moment onto a spare keycode.
class PLATFORMDESKTOP_EXPORT X11KeyboardInjector final : public KeyboardInjector {
public:
    X11KeyboardInjector();
    ~X11KeyboardInjector() override;

    void press(const InjectKey& key) override;
    void release(const InjectKey& key) override;
    void tap(const InjectKey& key) override;
    void type(const QString& text) override;

    // Clients reload their keymap after a mapping change; a key sent before they have done so
    // comes out as the old (empty) mapping. Milliseconds. A client reloads by asking the server
    // when it handles the change, so one that is busy all along (the calling thread's own
    // windows, for one) sees only the mapping restored afterwards.
    static constexpr int REMAP_SETTLE_MS = 25;

private:
    struct Target {
        unsigned keycode = 0;
        bool needs_shift = false; // only at the shifted level of its key
        unsigned long keysym = 0; // set when it has to be remapped
    };

    _XDisplay* display();
    Target find_target(unsigned long keysym);
    unsigned long keysym_of(const InjectKey& key) const;
    unsigned acquire_remapped(unsigned long keysym);
    void release_remapped(unsigned long keysym);
    void send(unsigned keycode, bool down);
    void press_locked(const InjectKey& key);
    void release_locked(const InjectKey& key);
    void type_char_locked(char32_t cp);

    std::mutex m_mutex;
    _XDisplay* m_display = nullptr;
    int m_min_keycode = 0;
    int m_max_keycode = 0;
    QList<unsigned> m_spare_keycodes;
    struct Remap {
        unsigned keycode;
        int holders;
    };
    QHash<unsigned long, Remap> m_remapped;
};

} // namespace platform::x11

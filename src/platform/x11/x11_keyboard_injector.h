#pragma once

#include "platform/keyboard_injector.h"
#include "platformdesktop_export.h"

#include <QList>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

struct _XDisplay;

namespace platform::x11 {

// Keyboard input through the XTEST extension, on a connection of its own. Every event is
// followed by a round trip, so it has reached the server when the call returns. A key the
// keymap lacks (F13-F24 on most keymaps, characters of other layouts) is produced by lending it
// a spare keycode.
//
// A client decodes a key event with the keymap in force when it reads the event, not when the
// event was sent, so a lent keycode keeps its key well past its use: until another key needs a
// keycode and this one is the least recently used, and never for less than BORROW_HOLD_MS after
// its last use. The keymap gets its spare keycodes back once no key has been sent for
// BORROW_HOLD_MS, and when the injector ends.
class PLATFORMDESKTOP_EXPORT X11KeyboardInjector final : public KeyboardInjector {
public:
    X11KeyboardInjector();
    ~X11KeyboardInjector() override;

    void press(const InjectKey& key) override;
    void release(const InjectKey& key) override;
    void tap(const InjectKey& key) override;
    void type(const QString& text) override;

    // How late a client may read its key events and still see every lent key as the key it
    // was sent as. Milliseconds.
    static constexpr int BORROW_HOLD_MS = 1000;

private:
    using Clock = std::chrono::steady_clock;

    struct Target {
        unsigned keycode = 0;
        bool needs_shift = false; // only at the shifted level of its key
    };
    // A keycode without symbols of its own, and the key it is lent to (0 while it has none).
    struct Spare {
        unsigned keycode = 0;
        unsigned long keysym = 0;
        int holders = 0; // presses not yet released
        Clock::time_point last_used;
    };

    _XDisplay* display();
    void find_spares();
    Target find_target(unsigned long keysym);
    unsigned long keysym_of(const InjectKey& key) const;
    Spare* lent_to(unsigned long keysym);
    Spare* pick_spare();
    Spare& acquire_remapped(unsigned long keysym);
    void release_remapped(Spare& spare);
    void give_back_locked(bool held_too);
    void give_back_when_idle();
    void send(unsigned keycode, bool down);
    void press_locked(const InjectKey& key);
    void release_locked(const InjectKey& key);
    void type_char_locked(char32_t cp);

    std::mutex m_mutex;
    _XDisplay* m_display = nullptr;
    int m_min_keycode = 0;
    int m_max_keycode = 0;
    QList<Spare> m_spares;
    Clock::time_point m_last_sent;
    // Gives the spares back after an idle spell; it uses the connection only under m_mutex,
    // like every other caller.
    std::thread m_restorer;
    std::condition_variable m_restorer_wake;
    bool m_stopping = false;
};

} // namespace platform::x11

#include "platform/x11/x11_keyboard_injector.h"

#include "platform/desktop_error.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_keysyms.h"
#include "utils/errors.h"
#include "utils/logging.h"

#include <algorithm>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

VELMORA_LOGGER(logger, "velmora.platform.x11_keyboard_injector")

namespace platform::x11 {

namespace {

constexpr std::chrono::milliseconds BORROW_HOLD{X11KeyboardInjector::BORROW_HOLD_MS};

QString keysym_text(unsigned long keysym) {
    const char* name = XKeysymToString(keysym);
    return name ? QString::fromLatin1(name) : QStringLiteral("0x%1").arg(keysym, 0, 16);
}

// The symbols of one keycode as the server holds them now. Xlib's own copy of the keymap
// catches up with other clients' changes only some requests later.
QList<unsigned long> keysyms_now(Display* d, unsigned keycode) {
    QList<unsigned long> syms;
    int per_code = 0;
    KeySym* map = XGetKeyboardMapping(d, KeyCode(keycode), 1, &per_code);
    if (map == nullptr)
        return syms;
    for (int i = 0; i < per_code; ++i)
        syms.append(map[i]);
    XFree(map);
    return syms;
}

bool is_empty(const QList<unsigned long>& syms) {
    for (unsigned long s : syms) {
        if (s != NoSymbol)
            return false;
    }
    return true;
}

// Nothing is read from this connection, yet the server tells every client of each keymap
// change: drop those notices rather than let them pile up for the injector's lifetime.
void drop_events(Display* d) {
    XEvent event;
    while (XEventsQueued(d, QueuedAlready) > 0)
        XNextEvent(d, &event);
}

} // namespace

X11KeyboardInjector::X11KeyboardInjector() = default;

X11KeyboardInjector::~X11KeyboardInjector() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_restorer_wake.notify_all();
    if (m_restorer.joinable())
        m_restorer.join();
    std::lock_guard lock(m_mutex);
    if (m_display == nullptr)
        return;
    // Every lent keycode goes back, with a release for a press whose release never came.
    give_back_locked(true);
    close_display(m_display);
}

_XDisplay* X11KeyboardInjector::display() {
    if (m_display != nullptr)
        return m_display;
    // Opened on first use and retried on every use until it works: the executor exists long
    // before anyone presses a key, and may exist where there is no display at all.
    _XDisplay* d = open_display();
    int event_base, error_base, major, minor;
    if (!XTestQueryExtension(d, &event_base, &error_base, &major, &minor)) {
        close_display(d);
        throw DesktopError(QStringLiteral("the X server has no XTEST extension"));
    }
    XDisplayKeycodes(d, &m_min_keycode, &m_max_keycode);
    m_display = d;
    find_spares();
    return m_display;
}

void X11KeyboardInjector::find_spares() {
    Display* d = m_display;
    int per_code = 0;
    const int count = m_max_keycode - m_min_keycode + 1;
    KeySym* map = XGetKeyboardMapping(d, KeyCode(m_min_keycode), count, &per_code);
    QList<Spare> spares;
    // Held ones stay whatever the keymap says now: their release must reach the same keycode.
    for (const Spare& s : std::as_const(m_spares)) {
        if (s.holders > 0)
            spares.append(s);
    }
    if (map != nullptr) {
        // From the top down, where no real keyboard sends anything: those are lent first.
        for (int code = m_max_keycode; code >= m_min_keycode; --code) {
            const KeySym* syms = map + (code - m_min_keycode) * per_code;
            const auto same = [code](const Spare& s) { return s.keycode == unsigned(code); };
            if (std::any_of(spares.cbegin(), spares.cend(), same))
                continue;
            bool empty = true;
            for (int i = 0; i < per_code && empty; ++i)
                empty = syms[i] == NoSymbol;
            Spare spare;
            spare.keycode = unsigned(code);
            if (!empty) {
                // One of ours that still holds its key stays lent.
                const auto old = std::find_if(m_spares.cbegin(), m_spares.cend(), same);
                if (old == m_spares.cend() || old->keysym == NoSymbol || syms[0] != old->keysym)
                    continue;
                spare = *old;
            }
            spares.append(spare);
        }
        XFree(map);
    }
    m_spares = spares;
}

unsigned long X11KeyboardInjector::keysym_of(const InjectKey& key) const {
    if (key.is_named())
        return named_key_keysym(key.named());
    return unicode_to_keysym(key.code_point());
}

X11KeyboardInjector::Target X11KeyboardInjector::find_target(unsigned long keysym) {
    Display* d = m_display;
    Target t;
    const KeyCode code = XKeysymToKeycode(d, keysym);
    // A spare is never the key's own keycode, even where Xlib's copy of the keymap shows what
    // it was lent to: lent keys go through the spares' bookkeeping.
    const auto spare = [code](const Spare& s) { return s.keycode == code; };
    if (code == 0 || std::any_of(m_spares.cbegin(), m_spares.cend(), spare))
        return t;
    if (XkbKeycodeToKeysym(d, code, 0, 0) == keysym) {
        t.keycode = code;
    } else if (XkbKeycodeToKeysym(d, code, 0, 1) == keysym) {
        t.keycode = code;
        t.needs_shift = true;
    }
    return t;
}

X11KeyboardInjector::Spare* X11KeyboardInjector::lent_to(unsigned long keysym) {
    for (Spare& s : m_spares) {
        if (s.keysym != keysym)
            continue;
        if (s.holders > 0)
            return &s;
        // A keymap loaded since (a layout switch) may have taken the keycode back.
        const QList<unsigned long> now = keysyms_now(m_display, s.keycode);
        if (!now.isEmpty() && now.first() == keysym)
            return &s;
        find_spares();
        return nullptr;
    }
    return nullptr;
}

X11KeyboardInjector::Spare* X11KeyboardInjector::pick_spare() {
    // Empty ones first, then the one whose last use lies furthest back.
    Spare* pick = nullptr;
    for (Spare& s : m_spares) {
        if (s.holders > 0)
            continue;
        if (pick == nullptr || (pick->keysym != NoSymbol && s.keysym == NoSymbol) ||
            (pick->keysym != NoSymbol && s.last_used < pick->last_used))
            pick = &s;
    }
    return pick;
}

X11KeyboardInjector::Spare& X11KeyboardInjector::acquire_remapped(unsigned long keysym) {
    if (Spare* s = lent_to(keysym)) {
        ++s->holders;
        s->last_used = Clock::now();
        return *s;
    }
    // Two tries: a spare that another client has taken meanwhile sends us to look again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Spare* s = pick_spare();
        if (s == nullptr)
            break;
        const QList<unsigned long> now = keysyms_now(m_display, s->keycode);
        const bool ours = s->keysym != NoSymbol && !now.isEmpty() && now.first() == s->keysym;
        if (!ours && !is_empty(now)) {
            find_spares();
            continue;
        }
        if (s->keysym != NoSymbol) {
            // A late reader may not yet have read the key this keycode was last lent to, and
            // would read it as the new one. So text that needs more distinct lent keys than
            // there are spares goes at most one new key per spare and hold.
            const auto free_at = s->last_used + BORROW_HOLD;
            if (Clock::now() < free_at)
                std::this_thread::sleep_until(free_at);
        }
        KeySym syms[2] = {keysym, keysym};
        XChangeKeyboardMapping(m_display, int(s->keycode), 2, syms, 1);
        const int error = sync_and_take_error(m_display);
        drop_events(m_display);
        if (error != 0)
            throw DesktopError(QStringLiteral("cannot map the key %1 (X error %2)")
                                   .arg(keysym_text(keysym))
                                   .arg(error));
        s->keysym = keysym;
        s->holders = 1;
        s->last_used = Clock::now();
        if (!m_restorer.joinable())
            m_restorer = std::thread([this] { give_back_when_idle(); });
        return *s;
    }
    throw DesktopError(
        QStringLiteral("no free keycode to produce the key %1").arg(keysym_text(keysym)));
}

void X11KeyboardInjector::release_remapped(Spare& spare) {
    spare.last_used = Clock::now();
    if (--spare.holders == 0)
        m_restorer_wake.notify_all();
}

void X11KeyboardInjector::give_back_locked(bool held_too) {
    Display* d = m_display;
    for (Spare& s : m_spares) {
        if (s.keysym == NoSymbol || (s.holders > 0 && !held_too))
            continue;
        if (s.holders > 0) {
            XTestFakeKeyEvent(d, s.keycode, False, CurrentTime);
            s.holders = 0;
        }
        // Only a keycode that still holds our key: one that a keymap loaded since has taken
        // is that keymap's now.
        const QList<unsigned long> now = keysyms_now(d, s.keycode);
        if (!now.isEmpty() && now.first() == s.keysym) {
            KeySym none[2] = {NoSymbol, NoSymbol};
            XChangeKeyboardMapping(d, int(s.keycode), 2, none, 1);
        }
        s.keysym = NoSymbol;
    }
    if (const int error = sync_and_take_error(d))
        logger().warning(
            QStringLiteral("Could not give back a borrowed keycode (X error %1).").arg(error));
    drop_events(d);
}

void X11KeyboardInjector::give_back_when_idle() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        const auto idle_lent = [](const Spare& s) {
            return s.keysym != NoSymbol && s.holders == 0;
        };
        if (std::none_of(m_spares.cbegin(), m_spares.cend(), idle_lent)) {
            m_restorer_wake.wait(lock);
            continue;
        }
        const auto due = m_last_sent + BORROW_HOLD;
        if (Clock::now() < due) {
            m_restorer_wake.wait_until(lock, due);
            continue;
        }
        try {
            give_back_locked(false);
        } catch (const std::exception& e) {
            logger().error(QStringLiteral("Could not give back the borrowed keycodes: ") +
                           error_text(e));
            m_restorer_wake.wait_for(lock, BORROW_HOLD);
        }
    }
}

void X11KeyboardInjector::send(unsigned keycode, bool down) {
    XTestFakeKeyEvent(m_display, keycode, down ? True : False, CurrentTime);
    const int error = sync_and_take_error(m_display);
    m_last_sent = Clock::now();
    if (error != 0)
        throw DesktopError(
            QStringLiteral("the X server refused a key event (X error %1)").arg(error));
}

void X11KeyboardInjector::press_locked(const InjectKey& key) {
    display();
    const unsigned long keysym = keysym_of(key);
    if (keysym == NoSymbol)
        throw DesktopError(QStringLiteral("unknown key: '%1'").arg(key.text()));
    const Target t = find_target(keysym);
    // A key reachable only with Shift is borrowed instead, so that pressing it adds no modifier
    // that the caller did not ask for.
    if (t.keycode != 0 && !t.needs_shift) {
        send(t.keycode, true);
        return;
    }
    Spare& spare = acquire_remapped(keysym);
    try {
        send(spare.keycode, true);
    } catch (...) {
        release_remapped(spare);
        throw;
    }
}

void X11KeyboardInjector::release_locked(const InjectKey& key) {
    display();
    const unsigned long keysym = keysym_of(key);
    if (keysym == NoSymbol)
        throw DesktopError(QStringLiteral("unknown key: '%1'").arg(key.text()));
    for (Spare& s : m_spares) {
        if (s.keysym == keysym && s.holders > 0) {
            try {
                send(s.keycode, false);
            } catch (...) {
                release_remapped(s);
                throw;
            }
            release_remapped(s);
            return;
        }
    }
    const Target t = find_target(keysym);
    if (t.keycode != 0 && !t.needs_shift)
        send(t.keycode, false);
    // Otherwise the key was never pressed through us: nothing to release.
}

void X11KeyboardInjector::press(const InjectKey& key) {
    std::lock_guard lock(m_mutex);
    press_locked(key);
}

void X11KeyboardInjector::release(const InjectKey& key) {
    std::lock_guard lock(m_mutex);
    release_locked(key);
}

void X11KeyboardInjector::tap(const InjectKey& key) {
    std::lock_guard lock(m_mutex);
    press_locked(key);
    release_locked(key);
}

void X11KeyboardInjector::type_char_locked(char32_t cp) {
    if (cp == U'\n' || cp == U'\r') {
        press_locked(NamedKey::Enter);
        release_locked(NamedKey::Enter);
        return;
    }
    if (cp == U'\t') {
        press_locked(NamedKey::Tab);
        release_locked(NamedKey::Tab);
        return;
    }
    const unsigned long keysym = unicode_to_keysym(cp);
    const Target t = find_target(keysym);
    if (t.keycode != 0 && t.needs_shift) {
        // Typing is the one place where Shift is wanted: it is how the character is produced.
        const Target shift = find_target(XK_Shift_L);
        if (shift.keycode != 0) {
            send(shift.keycode, true);
            try {
                send(t.keycode, true);
                send(t.keycode, false);
            } catch (...) {
                send(shift.keycode, false);
                throw;
            }
            send(shift.keycode, false);
            return;
        }
    }
    const InjectKey key = InjectKey::character(QString::fromUcs4(&cp, 1));
    press_locked(key);
    release_locked(key);
}

void X11KeyboardInjector::type(const QString& text) {
    std::lock_guard lock(m_mutex);
    display();
    for (uint cp : text.toUcs4())
        type_char_locked(char32_t(cp));
}

} // namespace platform::x11

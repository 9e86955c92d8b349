#include "platform/x11/x11_keyboard_injector.h"

#include "platform/desktop_error.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_keysyms.h"

#include <chrono>
#include <thread>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace platform::x11 {

namespace {

void settle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(X11KeyboardInjector::REMAP_SETTLE_MS));
}

QString keysym_text(unsigned long keysym) {
    const char* name = XKeysymToString(keysym);
    return name ? QString::fromLatin1(name) : QStringLiteral("0x%1").arg(keysym, 0, 16);
}

} // namespace

X11KeyboardInjector::X11KeyboardInjector() = default;

X11KeyboardInjector::~X11KeyboardInjector() {
    std::lock_guard lock(m_mutex);
    if (m_display == nullptr)
        return;
    // Give back any keycode still borrowed (a press whose release never came).
    for (auto it = m_remapped.cbegin(); it != m_remapped.cend(); ++it) {
        KeySym none[2] = {NoSymbol, NoSymbol};
        XTestFakeKeyEvent(m_display, it->keycode, False, CurrentTime);
        XChangeKeyboardMapping(m_display, int(it->keycode), 2, none, 1);
    }
    XSync(m_display, False);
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
    int per_code = 0;
    const int count = m_max_keycode - m_min_keycode + 1;
    KeySym* map = XGetKeyboardMapping(d, KeyCode(m_min_keycode), count, &per_code);
    m_spare_keycodes.clear();
    if (map != nullptr) {
        // Unused keycodes from the top down, where no real keyboard sends anything.
        for (int code = m_max_keycode; code >= m_min_keycode && m_spare_keycodes.size() < 8;
             --code) {
            bool empty = true;
            for (int i = 0; i < per_code && empty; ++i)
                empty = map[(code - m_min_keycode) * per_code + i] == NoSymbol;
            if (empty)
                m_spare_keycodes.append(unsigned(code));
        }
        XFree(map);
    }
    m_display = d;
    return m_display;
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
    if (code != 0) {
        if (XkbKeycodeToKeysym(d, code, 0, 0) == keysym) {
            t.keycode = code;
            return t;
        }
        if (XkbKeycodeToKeysym(d, code, 0, 1) == keysym) {
            t.keycode = code;
            t.needs_shift = true;
            return t;
        }
    }
    t.keysym = keysym;
    return t;
}

unsigned X11KeyboardInjector::acquire_remapped(unsigned long keysym) {
    auto it = m_remapped.find(keysym);
    if (it != m_remapped.end()) {
        ++it->holders;
        return it->keycode;
    }
    QList<unsigned> used;
    for (const Remap& r : std::as_const(m_remapped))
        used.append(r.keycode);
    unsigned code = 0;
    for (unsigned candidate : std::as_const(m_spare_keycodes)) {
        if (!used.contains(candidate)) {
            code = candidate;
            break;
        }
    }
    if (code == 0)
        throw DesktopError(
            QStringLiteral("no free keycode to produce the key %1").arg(keysym_text(keysym)));
    KeySym syms[2] = {keysym, keysym};
    XChangeKeyboardMapping(m_display, int(code), 2, syms, 1);
    if (const int error = sync_and_take_error(m_display))
        throw DesktopError(QStringLiteral("cannot map the key %1 (X error %2)")
                               .arg(keysym_text(keysym))
                               .arg(error));
    m_remapped.insert(keysym, Remap{code, 1});
    settle();
    return code;
}

void X11KeyboardInjector::release_remapped(unsigned long keysym) {
    auto it = m_remapped.find(keysym);
    if (it == m_remapped.end() || --it->holders > 0)
        return;
    const unsigned code = it->keycode;
    m_remapped.erase(it);
    settle();
    KeySym none[2] = {NoSymbol, NoSymbol};
    XChangeKeyboardMapping(m_display, int(code), 2, none, 1);
    sync_and_take_error(m_display);
}

void X11KeyboardInjector::send(unsigned keycode, bool down) {
    XTestFakeKeyEvent(m_display, keycode, down ? True : False, CurrentTime);
    if (const int error = sync_and_take_error(m_display))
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
    const unsigned code = acquire_remapped(keysym);
    try {
        send(code, true);
    } catch (...) {
        release_remapped(keysym);
        throw;
    }
}

void X11KeyboardInjector::release_locked(const InjectKey& key) {
    display();
    const unsigned long keysym = keysym_of(key);
    if (keysym == NoSymbol)
        throw DesktopError(QStringLiteral("unknown key: '%1'").arg(key.text()));
    auto it = m_remapped.constFind(keysym);
    if (it != m_remapped.constEnd()) {
        const unsigned code = it->keycode;
        send(code, false);
        release_remapped(keysym);
        return;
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

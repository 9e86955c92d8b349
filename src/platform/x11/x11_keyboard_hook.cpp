#include "platform/x11/x11_keyboard_hook.h"

#include "platform/desktop_error.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_keysyms.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>

namespace platform::x11 {

namespace {

void record_callback(XPointer closure, XRecordInterceptData* data) {
    reinterpret_cast<X11KeyboardHook*>(closure)->handle_record_data(data);
}

// The keysym at a group and shift level, read from the core keymap of that one keycode. Read
// afresh for every press: a keycode that an injector has just borrowed must decode as what it
// is now, not as the empty key it was.
KeySym keysym_at(Display* d, unsigned keycode, int group, int level) {
    int per_code = 0;
    KeySym* syms = XGetKeyboardMapping(d, KeyCode(keycode), 1, &per_code);
    if (syms == nullptr)
        return NoSymbol;
    // Core keymap columns: group 1 levels 1-2, group 2 levels 1-2, then group 1 levels 3-4 ...
    auto column = [&](int g, int l) {
        const int index = l < 2 ? g * 2 + l : 4 + g * 2 + (l - 2);
        return index < per_code ? syms[index] : KeySym(NoSymbol);
    };
    KeySym ks = column(group, level);
    if (ks == NoSymbol && level % 2 == 1)
        ks = column(group, level - 1);
    if (ks == NoSymbol && group != 0)
        ks = column(0, level);
    if (ks == NoSymbol)
        ks = column(0, 0);
    XFree(syms);
    return ks;
}

void close_pipe(int fds[2]) {
    for (int i = 0; i < 2; ++i) {
        if (fds[i] >= 0)
            ::close(fds[i]);
        fds[i] = -1;
    }
}

} // namespace

X11KeyboardHook::X11KeyboardHook() {
    // Made once, before anyone can call stop(), and left alone until destruction: stop() may
    // come from any thread at any moment.
    if (::pipe2(m_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        m_wake_pipe[0] = m_wake_pipe[1] = -1;
}

X11KeyboardHook::~X11KeyboardHook() {
    stop();
    wait();
    close_pipe(m_wake_pipe);
}

void X11KeyboardHook::start(Callbacks callbacks) {
    std::lock_guard lock(m_thread_mutex);
    if (m_started)
        throw DesktopError(QStringLiteral("the keyboard listener has already run"));
    m_callbacks = std::move(callbacks);

    m_control = open_display();
    try {
        m_data = open_display();
    } catch (...) {
        close_display(m_control);
        m_control = nullptr;
        throw;
    }
    auto fail = [this](const QString& text) {
        close_display(m_data);
        close_display(m_control);
        m_data = m_control = nullptr;
        throw DesktopError(text);
    };
    int major = 0, minor = 0;
    if (!XRecordQueryVersion(m_control, &major, &minor))
        fail(QStringLiteral("the X server has no RECORD extension"));
    if (m_wake_pipe[0] < 0)
        fail(QStringLiteral("cannot create the listener's wake-up pipe"));

    XRecordRange* range = XRecordAllocRange();
    if (range == nullptr)
        fail(QStringLiteral("out of memory"));
    range->device_events.first = KeyPress;
    range->device_events.last = KeyRelease;
    XRecordClientSpec clients = XRecordAllClients;
    m_context = XRecordCreateContext(m_control, 0, &clients, 1, &range, 1);
    XFree(range);
    if (m_context == 0 || sync_and_take_error(m_control) != 0)
        fail(QStringLiteral("cannot create a keyboard recording context"));
    // No round trip on the data connection from here on: it answers nothing but recorded data
    // until the context is disabled.
    if (!XRecordEnableContextAsync(m_data, m_context, record_callback,
                                   reinterpret_cast<XPointer>(this))) {
        XRecordFreeContext(m_control, m_context);
        m_context = 0;
        fail(QStringLiteral("cannot start recording the keyboard"));
    }

    // Which modifier bit NumLock sets, and the keys already held (their modifiers count).
    XModifierKeymap* mods = XGetModifierMapping(m_control);
    if (mods != nullptr) {
        const KeyCode num_lock = XKeysymToKeycode(m_control, XK_Num_Lock);
        for (int mod = 0; mod < 8; ++mod) {
            for (int k = 0; k < mods->max_keypermod; ++k) {
                if (num_lock != 0 && mods->modifiermap[mod * mods->max_keypermod + k] == num_lock)
                    m_num_lock_mask = 1u << mod;
            }
        }
        XFreeModifiermap(mods);
    }
    char keys[32];
    XQueryKeymap(m_control, keys);
    for (unsigned code = 8; code < 256; ++code) {
        if (keys[code / 8] & (1 << (code % 8))) {
            const HookKey k = decode(code);
            if (k.is(NamedKey::ShiftL) || k.is(NamedKey::ShiftR) || k.is(NamedKey::AltGr))
                m_pressed.insert(code, k);
        }
    }

    // A stop that came before the start stays in force: the listener then ends at once.
    m_started = true;
    m_thread = std::thread([this] { listen(); });
}

void X11KeyboardHook::stop() {
    if (m_stopping.exchange(true))
        return;
    if (m_wake_pipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(m_wake_pipe[1], &byte, 1);
    }
}

void X11KeyboardHook::wait() {
    std::lock_guard lock(m_thread_mutex);
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void X11KeyboardHook::listen() {
    const int x_fd = ConnectionNumber(m_data);
    while (!m_stopping) {
        XRecordProcessReplies(m_data);
        if (m_stopping)
            break;
        pollfd fds[2] = {{x_fd, POLLIN, 0}, {m_wake_pipe[0], POLLIN, 0}};
        const int ready = ::poll(fds, 2, 200);
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[1].revents != 0)
            break;
        if (fds[0].revents & (POLLERR | POLLHUP))
            break;
    }
    shut_down();
    if (m_callbacks.on_finished)
        m_callbacks.on_finished();
}

void X11KeyboardHook::shut_down() {
    if (m_context != 0) {
        XRecordDisableContext(m_control, m_context);
        XSync(m_control, False);
        XRecordFreeContext(m_control, m_context);
        XSync(m_control, False);
        m_context = 0;
    }
    close_display(m_data);
    close_display(m_control);
    m_data = m_control = nullptr;
}

void X11KeyboardHook::handle_record_data(void* raw) {
    auto* data = static_cast<XRecordInterceptData*>(raw);
    if (data->category == XRecordFromServer && data->data != nullptr && !m_stopping) {
        const auto* event = reinterpret_cast<const xEvent*>(data->data);
        const int type = event->u.u.type & 0x7f;
        if (type == KeyPress || type == KeyRelease)
            handle_key(event->u.u.detail, type == KeyPress);
    }
    XRecordFreeData(data);
}

HookKey X11KeyboardHook::decode(unsigned keycode) {
    Display* d = m_control;
    XkbStateRec state{};
    XkbGetState(d, XkbUseCoreKbd, &state);
    const int group = state.group & 1;
    const KeySym base = keysym_at(d, keycode, group, 0);

    bool shift = false, level3 = false;
    for (const HookKey& held : std::as_const(m_pressed)) {
        shift = shift || held.is(NamedKey::ShiftL) || held.is(NamedKey::ShiftR);
        level3 = level3 || held.is(NamedKey::AltGr);
    }
    const bool caps = state.locked_mods & LockMask;
    const bool num_lock = m_num_lock_mask != 0 && (state.locked_mods & m_num_lock_mask);

    if (is_keypad_navigation(base) && num_lock) {
        // Under NumLock the keypad types digits: its second level.
        const KeySym digit = keysym_at(d, keycode, group, 1);
        const char32_t cp = keysym_to_unicode(digit);
        return HookKey::plain(cp ? QString::fromUcs4(&cp, 1) : QString(), keysym_vk_code(digit),
                              int(keycode));
    }
    if (auto named = keysym_named_key(base))
        return HookKey::of(*named, int(keycode));

    KeySym ks = keysym_at(d, keycode, group, (level3 ? 2 : 0) + (shift ? 1 : 0));
    if (caps) {
        KeySym lower = 0, upper = 0;
        XConvertCase(ks, &lower, &upper);
        if (lower != upper)
            ks = (ks == lower) ? upper : lower;
    }
    const char32_t cp = keysym_to_unicode(ks);
    QString character = cp ? QString::fromUcs4(&cp, 1) : QString();
    // The virtual-key code belongs to the physical key, so it comes from its unshifted symbol of
    // the first group, as Windows reports it for a US layout.
    std::optional<int> vk = keysym_vk_code(group == 0 ? base : keysym_at(d, keycode, 0, 0));
    HookKey key = HookKey::plain(character, vk, int(keycode));
    return key;
}

void X11KeyboardHook::handle_key(unsigned keycode, bool down) {
    HookKey key;
    if (down) {
        auto it = m_pressed.constFind(keycode);
        // Repeats of a held key report what its first press reported.
        key = it != m_pressed.constEnd() ? *it : decode(keycode);
        m_pressed.insert(keycode, key);
    } else {
        auto it = m_pressed.find(keycode);
        if (it != m_pressed.end()) {
            key = *it;
            m_pressed.erase(it);
        } else {
            key = decode(keycode);
        }
    }
    bool go_on = true;
    try {
        const auto& callback = down ? m_callbacks.on_press : m_callbacks.on_release;
        if (callback)
            go_on = callback(key);
    } catch (...) {
        // A callback that fails ends the listener rather than the process.
        go_on = false;
    }
    if (!go_on)
        stop();
}

} // namespace platform::x11

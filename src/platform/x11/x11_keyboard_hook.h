#pragma once

#include "platform/keyboard_hook.h"
#include "platformdesktop_export.h"

#include <QHash>
#include <atomic>
#include <mutex>
#include <thread>

struct _XDisplay;

namespace platform::x11 {

// A global key listener through the RECORD extension. It uses two connections: one that
// receives the recorded key events on the listener's thread, and one for the control requests
// and keymap look-ups. Stopping wakes the listener through a pipe, so it ends at once.
class PLATFORMDESKTOP_EXPORT X11KeyboardHook final : public KeyboardHook {
public:
    X11KeyboardHook();
    ~X11KeyboardHook() override;

    void start(Callbacks callbacks) override;
    void stop() override;
    void wait() override;

    // Entry for Xlib's record callback; not for other callers.
    void handle_record_data(void* data);

private:
    void listen();
    void shut_down();
    HookKey decode(unsigned keycode);
    void handle_key(unsigned keycode, bool down);

    Callbacks m_callbacks;
    _XDisplay* m_control = nullptr;
    _XDisplay* m_data = nullptr;
    unsigned long m_context = 0;
    int m_wake_pipe[2] = {-1, -1};
    std::thread m_thread;
    std::mutex m_thread_mutex;
    std::atomic_bool m_stopping{false};
    bool m_started = false;

    // Listener thread only.
    QHash<unsigned, HookKey> m_pressed; // keycode -> the key as reported at its press
    unsigned m_num_lock_mask = 0;
};

} // namespace platform::x11

#pragma once

#include "lantern_export.h"
#include "models/action.h"
#include "platform/keyboard_hook.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Recorded name of each named key that records as a keystroke of its own.
LANTERN_EXPORT const QHash<platform::NamedKey, QString>& KEY_NAME_MAP();
// Windows virtual-key code -> the character it stands for (US layout, unshifted).
LANTERN_EXPORT const QHash<int, QString>& VK_CODE_MAP();

// Records a macro from the keyboard: global key events become KEYSTROKE, WRITE_TEXT and DELAY
// steps, each emitted through step_recorded as soon as it is complete. Its owner runs run() on a
// thread of its own (it blocks until the recording ends), ends it with stop() from any thread
// (or the user with Esc) and waits for finished, which follows the last step.
//
// Key events and the text buffer's idle flush are handled one at a time on run()'s thread, in
// the order they happened; the hook's thread only queues events with their time.
class LANTERN_EXPORT MacroRecorderWorker : public QObject {
    Q_OBJECT
public:
    static constexpr int TEXT_BUFFER_TIMEOUT = 250;

    using HookFactory = std::function<std::unique_ptr<platform::KeyboardHook>()>;
    // Seconds on a steady clock.
    using Clock = std::function<double()>;

    MacroRecorderWorker();
    // With another keyboard hook or clock (tests).
    MacroRecorderWorker(HookFactory hook_factory, Clock clock);
    ~MacroRecorderWorker() override;

    // Named modifier keys -> modifier name.
    const QHash<platform::NamedKey, QString> MODIFIER_MAP;

    bool is_running() const { return m_is_running; }

public slots:
    // One whole recording; returns when it has ended, after finished was emitted.
    void run();
    // Ends a running recording; nothing when none runs. Any thread; does not wait.
    void stop();

signals:
    void step_recorded(const Action& step);
    void finished();

private:
    struct Event {
        enum Kind { Press, Release } kind;
        platform::HookKey key;
        double time;
    };

    // Hook thread.
    bool _on_press(const platform::HookKey& key);
    bool _on_release(const platform::HookKey& key);
    void _on_listener_finished();

    // run()'s thread.
    void process_events();
    void handle_press(const platform::HookKey& key);
    void handle_release(const platform::HookKey& key, double now);
    void _process_key_release(const platform::HookKey& released_key, double now);
    bool is_modifier(const platform::HookKey& key) const;
    QString _get_key_name(const platform::HookKey& key) const;
    bool _is_text_char(const platform::HookKey& key) const;
    QString _build_combination_string(const QList<platform::HookKey>& modifiers_set,
                                      const platform::HookKey& main_key) const;
    void _flush_text_buffer(double now);
    void _record_delay(double now);
    void emit_step(ActionType type, const QString& key, const JsonValue& value);
    void restart_idle_timer(double now);

    HookFactory m_hook_factory;
    Clock m_clock;

    std::atomic_bool m_is_running{false};

    // Shared between the threads, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Event> m_queue;
    bool m_listener_done = false;
    double m_listener_done_time = 0;
    // When the text buffer's idle timer expires; none while it is not running.
    std::optional<double> m_idle_deadline;
    std::unique_ptr<platform::KeyboardHook> _listener;

    // run()'s thread only.
    std::optional<double> _last_action_time;
    QList<platform::HookKey> _pressed_keys;
    // The modifiers held when each held key went down. Scripted input releases a chord's
    // modifier before its key with no gap between them; the key still belongs to the chord.
    QHash<platform::HookKey, QList<platform::HookKey>> m_modifiers_at_press;
    QString _text_buffer;
};

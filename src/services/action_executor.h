#pragma once

#include "models/action.h"
#include "platform/desktop_platform.h"
#include "spindle_export.h"
#include "utils/errors.h"
#include "workers/macro_worker.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

// The one error through which every failure of an action reaches the caller.
class SPINDLE_EXPORT ActionExecutionError : public VelmoraError {
public:
    using VelmoraError::VelmoraError;
    ~ActionExecutionError() override;
};

// Performs one Action on the desktop. Every action but a macro runs within execute() on the
// calling thread; a macro runs on a thread of its own through a MacroWorker.
class SPINDLE_EXPORT ActionExecutor : public QObject {
    Q_OBJECT
public:
    // Upper-case key name -> named key, in table order.
    using KeyMap = QList<std::pair<QString, platform::NamedKey>>;

    ActionExecutor();
    // With other facilities (tests, other desktops); each must be set.
    explicit ActionExecutor(platform::DesktopFacilities facilities);
    ~ActionExecutor() override;

    // Throws ActionExecutionError, with the text "Error al ejecutar la acción <type>: <cause>".
    void execute(const Action& action);
    // Asks the running macro, if any, to stop after its current step.
    void stop_macro();

    platform::KeyboardInjector& keyboard_controller() const { return *m_facilities.keyboard; }
    const KeyMap& key_map() const { return _key_map; }
    // The macro started last, until its clean-up; null otherwise.
    QThread* macro_thread() const { return m_macro_thread.data(); }
    MacroWorker* macro_worker() const { return m_macro_worker.data(); }

    void _execute_key_combination(const QString& combination);
    static KeyMap _build_key_map();
    void _execute_media_control(MediaControl control);
    void _open_url(const QString& url);
    void _run_program(const QString& path);
    void _execute_system_command(const QString& command);
    void _take_screenshot(const JsonObject& params);

signals:
    void macro_started(int step_count);
    void step_completed(int step_number, const QString& description);
    void macro_finished();
    void macro_error(const QString& message);

private:
    void execute_unwrapped(const Action& action);
    void start_macro(const JsonValue& steps_value);
    // Clears the macro references, but only when they still belong to the run that finished:
    // a newer macro started meanwhile keeps its own.
    void _on_macro_cleanup(quint64 generation);
    platform::InjectKey resolve_key(const QString& name) const;

    platform::DesktopFacilities m_facilities;
    KeyMap _key_map;
    QPointer<QThread> m_macro_thread;
    QPointer<MacroWorker> m_macro_worker;
    // Shared with the worker: stopping never has to touch a worker that may be gone already.
    std::shared_ptr<std::atomic_bool> m_macro_stop;
    quint64 m_macro_generation = 0;
    // One combination or text at a time on the keyboard, whichever thread asks.
    std::mutex m_keyboard_mutex;
};

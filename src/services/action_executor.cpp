#include "services/action_executor.h"

#include "platform/desktop_error.h"
#include "services/command_tokenizer.h"
#include "utils/logging.h"
#include "workers/macro_worker.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <thread>

VELMORA_LOGGER(logger, "velmora.services.action_executor")

using platform::InjectKey;
using platform::NamedKey;

namespace {

// Pause after each press of a combination and once after its last release.
constexpr int KEY_PAUSE_MS = 50;
// A command gets this long before it is cut off.
constexpr int SYSTEM_COMMAND_TIMEOUT_MS = 1000;

// Blocks the calling thread. A pause step of a macro ends early when the macro is stopped; the
// pauses inside a key combination always run out, so keys keep their rhythm.
void pause_ms(double ms, bool interruptible) {
    if (!(ms > 0))
        return;
    using namespace std::chrono;
    // Beyond a few years the deadline would overflow the clock; nobody waits that long anyway.
    ms = std::min(ms, 1e11);
    const auto end = steady_clock::now() +
                     duration_cast<steady_clock::duration>(duration<double, std::milli>(ms));
    for (;;) {
        if (interruptible && MacroWorker::stop_requested_here())
            return;
        const auto now = steady_clock::now();
        if (now >= end)
            return;
        std::this_thread::sleep_for(std::min<steady_clock::duration>(end - now, milliseconds(10)));
    }
}

QString type_text(ActionType type) {
    return QStringLiteral("ActionType.") + enum_name(type);
}

// UTF-8 with undecodable bytes left out.
QString decode_output(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        int length = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            length = 1;
            cp = c;
        } else if (c >= 0xc2 && c <= 0xdf) {
            length = 2;
            cp = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            length = 3;
            cp = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            length = 4;
            cp = c & 0x07;
        } else {
            ++i;
            continue;
        }
        if (i + length > n) {
            ++i;
            continue;
        }
        bool valid = true;
        for (int k = 1; k < length && valid; ++k) {
            const unsigned char d = p[i + k];
            valid = (d & 0xc0) == 0x80;
            cp = (cp << 6) | (d & 0x3f);
        }
        // Overlong forms, surrogates and code points beyond Unicode are invalid too.
        if (valid && ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000) ||
                      (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff))
            valid = false;
        if (!valid) {
            ++i;
            continue;
        }
        out += QString::fromUcs4(&cp, 1);
        i += length;
    }
    return out;
}

QString required_text(const JsonValue& value, const char* key) {
    if (!value.is_string())
        throw TypeError(QStringLiteral("el parámetro '%1' debe ser un texto, no %2")
                            .arg(QLatin1String(key), value.debug_text()));
    return value.to_string();
}

// A text parameter of an action: none when it is absent or falsy (the action then does
// nothing), the text when it is one, a TypeError when it is anything else.
std::optional<QString> text_parameter(const JsonObject& params, const char* key) {
    const JsonValue value = params.value(QLatin1String(key));
    if (!value.is_truthy())
        return std::nullopt;
    return required_text(value, key);
}

} // namespace

ActionExecutionError::~ActionExecutionError() = default;

ActionExecutor::ActionExecutor() : ActionExecutor(platform::create_desktop_facilities()) {}

ActionExecutor::ActionExecutor(platform::DesktopFacilities facilities)
    : QObject(nullptr), m_facilities(std::move(facilities)), _key_map(_build_key_map()) {
    qRegisterMetaType<Action>();
}

ActionExecutor::~ActionExecutor() {
    // The worker calls back into this executor: let its run end before the executor goes.
    if (m_macro_stop)
        m_macro_stop->store(true);
    if (m_macro_thread && m_macro_thread->isRunning()) {
        m_macro_thread->quit();
        m_macro_thread->wait();
    }
}

ActionExecutor::KeyMap ActionExecutor::_build_key_map() {
    KeyMap map{
        {QStringLiteral("CTRL"), NamedKey::Ctrl},
        {QStringLiteral("SHIFT"), NamedKey::Shift},
        {QStringLiteral("ALT"), NamedKey::Alt},
        {QStringLiteral("CMD"), NamedKey::Cmd},
        {QStringLiteral("ENTER"), NamedKey::Enter},
        {QStringLiteral("ESC"), NamedKey::Esc},
        {QStringLiteral("TAB"), NamedKey::Tab},
        {QStringLiteral("SPACE"), NamedKey::Space},
        {QStringLiteral("BACKSPACE"), NamedKey::Backspace},
        {QStringLiteral("DELETE"), NamedKey::Delete},
        {QStringLiteral("INSERT"), NamedKey::Insert},
        {QStringLiteral("HOME"), NamedKey::Home},
        {QStringLiteral("END"), NamedKey::End},
        {QStringLiteral("PAGEUP"), NamedKey::PageUp},
        {QStringLiteral("PAGEDOWN"), NamedKey::PageDown},
        {QStringLiteral("LEFT"), NamedKey::Left},
        {QStringLiteral("RIGHT"), NamedKey::Right},
        {QStringLiteral("UP"), NamedKey::Up},
        {QStringLiteral("DOWN"), NamedKey::Down},
    };
    for (int n = 1; n <= 20; ++n)
        map.append({QStringLiteral("F%1").arg(n), *platform::function_key(n)});
    map.append({
        {QStringLiteral("PLAY"), NamedKey::MediaPlayPause},
        {QStringLiteral("MUTE"), NamedKey::MediaMute},
        {QStringLiteral("VOLUP"), NamedKey::MediaVolumeUp},
        {QStringLiteral("VOLDOWN"), NamedKey::MediaVolumeDown},
        {QStringLiteral("NUMLOCK"), NamedKey::NumLock},
        {QStringLiteral("CAPSLOCK"), NamedKey::CapsLock},
        {QStringLiteral("SCROLLLOCK"), NamedKey::ScrollLock},
        {QStringLiteral("MENU"), NamedKey::Menu},
        {QStringLiteral("PRINT"), NamedKey::PrintScreen},
        // The names the macro recorder writes for these two keys, so recorded macros replay.
        {QStringLiteral("PRINTSCREEN"), NamedKey::PrintScreen},
        {QStringLiteral("PAUSE"), NamedKey::Pause},
    });
    return map;
}

InjectKey ActionExecutor::resolve_key(const QString& name) const {
    for (const auto& [key_name, key] : _key_map) {
        if (key_name == name)
            return key;
    }
    return InjectKey::character(name.toLower());
}

void ActionExecutor::execute(const Action& action) {
    try {
        execute_unwrapped(action);
    } catch (const VelmoraError& e) {
        throw ActionExecutionError(QStringLiteral("Error al ejecutar la acción %1: %2")
                                       .arg(type_text(action.action_type), e.message()));
    } catch (const std::exception& e) {
        throw ActionExecutionError(
            QStringLiteral("Error al ejecutar la acción %1: %2")
                .arg(type_text(action.action_type), QString::fromLocal8Bit(e.what())));
    }
}

void ActionExecutor::execute_unwrapped(const Action& action) {
    const JsonObject& params = action.parameters;
    switch (action.action_type) {
    case ActionType::NONE:
        return;
    case ActionType::KEYSTROKE:
        if (const std::optional<QString> keys = text_parameter(params, "keys"))
            _execute_key_combination(*keys);
        return;
    case ActionType::OPEN_URL:
        if (const std::optional<QString> url = text_parameter(params, "url"))
            _open_url(*url);
        return;
    case ActionType::RUN_PROGRAM:
        if (const std::optional<QString> path = text_parameter(params, "path"))
            _run_program(*path);
        return;
    case ActionType::MEDIA_CONTROL: {
        const JsonValue control = params.value(QStringLiteral("control"));
        if (!control.is_truthy())
            return;
        const std::optional<MediaControl> member =
            control.is_string() ? enum_from_value<MediaControl>(control.to_string()) : std::nullopt;
        if (!member)
            throw ActionExecutionError(QStringLiteral("Control de medios desconocido: ") +
                                       action_conversions::text_form(control));
        _execute_media_control(*member);
        return;
    }
    case ActionType::SYSTEM_COMMAND:
        if (const std::optional<QString> command = text_parameter(params, "command"))
            _execute_system_command(*command);
        return;
    case ActionType::SCREENSHOT:
        _take_screenshot(params);
        return;
    case ActionType::DELAY: {
        const JsonValue delay = params.contains(QStringLiteral("delay_ms"))
                                    ? params.value(QStringLiteral("delay_ms"))
                                    : JsonValue(100);
        double ms = 0;
        if (delay.is_number())
            ms = delay.to_double();
        else if (delay.is_bool())
            ms = delay.to_bool() ? 1 : 0;
        else
            throw TypeError(
                QStringLiteral("delay_ms debe ser un número, no %1").arg(delay.debug_text()));
        if (ms > 0)
            pause_ms(ms, true);
        return;
    }
    case ActionType::MACRO:
        start_macro(params.contains(QStringLiteral("steps")) ? params.value(QStringLiteral("steps"))
                                                             : JsonValue(JsonArray{}));
        return;
    case ActionType::WRITE_TEXT:
        if (const std::optional<QString> text = text_parameter(params, "text")) {
            // Typed a few characters at a time, so that a stopped macro (and an application
            // that is closing) never waits for the rest of a long text. The keyboard stays held
            // for the whole text, so nothing else is typed in between.
            constexpr qsizetype chunk = 8;
            const QList<uint> code_points = text->toUcs4();
            std::lock_guard lock(m_keyboard_mutex);
            for (qsizetype i = 0; i < code_points.size(); i += chunk) {
                if (MacroWorker::stop_requested_here())
                    break;
                const qsizetype n = std::min(chunk, code_points.size() - i);
                m_facilities.keyboard->type(QString::fromUcs4(
                    reinterpret_cast<const char32_t*>(code_points.constData() + i), n));
            }
        }
        return;
    case ActionType::LAYER:
    case ActionType::MOUSE_CLICK:
    case ActionType::MOUSE_MOVE:
    case ActionType::QUANTUM:
        break;
    }
    throw ActionExecutionError(QStringLiteral("Acción no reconocida o no implementada: ") +
                               type_text(action.action_type));
}

void ActionExecutor::_execute_key_combination(const QString& combination) {
    // Every name is resolved before the first press: a misspelt name fails with nothing held.
    QList<InjectKey> keys;
    for (const QString& piece : combination.toUpper().split(QLatin1Char('+'))) {
        const QString name = piece.trimmed();
        if (!name.isEmpty())
            keys.append(resolve_key(name));
    }

    std::lock_guard lock(m_keyboard_mutex);
    platform::KeyboardInjector& keyboard = *m_facilities.keyboard;
    qsizetype pressed = 0;
    try {
        for (const InjectKey& key : std::as_const(keys)) {
            keyboard.press(key);
            ++pressed;
            pause_ms(KEY_PAUSE_MS, false);
        }
    } catch (...) {
        // Nothing may stay held system-wide after a failure.
        for (qsizetype i = pressed - 1; i >= 0; --i) {
            try {
                keyboard.release(keys.at(i));
            } catch (...) {
            }
        }
        throw;
    }
    std::exception_ptr first_failure;
    for (qsizetype i = keys.size() - 1; i >= 0; --i) {
        try {
            keyboard.release(keys.at(i));
        } catch (...) {
            if (!first_failure)
                first_failure = std::current_exception();
        }
    }
    if (first_failure)
        std::rethrow_exception(first_failure);
    pause_ms(KEY_PAUSE_MS, false);
}

void ActionExecutor::_execute_media_control(MediaControl control) {
    const QList<std::pair<MediaControl, NamedKey>> media_key_map{
        {MediaControl::PLAY_PAUSE, NamedKey::MediaPlayPause},
        {MediaControl::NEXT_TRACK, NamedKey::MediaNext},
        {MediaControl::PREVIOUS_TRACK, NamedKey::MediaPrevious},
        {MediaControl::VOLUME_UP, NamedKey::MediaVolumeUp},
        {MediaControl::VOLUME_DOWN, NamedKey::MediaVolumeDown},
        {MediaControl::MUTE, NamedKey::MediaMute},
    };
    for (const auto& [member, key] : media_key_map) {
        if (member == control) {
            std::lock_guard lock(m_keyboard_mutex);
            m_facilities.keyboard->tap(key);
            return;
        }
    }
}

void ActionExecutor::_open_url(const QString& url) {
    QString target = url;
    if (!target.startsWith(QLatin1String("http://")) &&
        !target.startsWith(QLatin1String("https://")))
        target.prepend(QLatin1String("https://"));
    // Whether a browser actually opens is not ours to know.
    m_facilities.urls->open(QUrl(target));
}

void ActionExecutor::_run_program(const QString& path) {
    m_facilities.processes->start_detached(path);
}

void ActionExecutor::_execute_system_command(const QString& command) {
    const QStringList words = CommandTokenizer::split(command);
    if (words.isEmpty())
        throw ActionExecutionError(QStringLiteral("El comando está vacío."));
    const platform::ProcessResult result =
        m_facilities.processes->run(words.first(), words.mid(1), SYSTEM_COMMAND_TIMEOUT_MS);
    if (result.timed_out) {
        // One arg() call: a command holding "%1" or "%2" is shown as written.
        logger().warning(QStringLiteral("El comando '%1' superó el límite de %2 ms y fue detenido.")
                             .arg(command, QString::number(SYSTEM_COMMAND_TIMEOUT_MS)));
        return;
    }
    if (!result.crashed && result.exit_code == 0)
        return;
    QString message = decode_output(result.standard_error).trimmed();
    if (message.isEmpty())
        message = decode_output(result.standard_output).trimmed();
    throw ActionExecutionError(
        QStringLiteral("El comando '%1' falló:\n\n%2").arg(command, message));
}

void ActionExecutor::_take_screenshot(const JsonObject& params) {
    try {
        QString folder;
        if (params.contains(QStringLiteral("path")))
            folder = required_text(params.value(QStringLiteral("path")), "path");
        else
            folder = QDir::homePath() + QStringLiteral("/Desktop");
        if (folder.isEmpty())
            throw platform::DesktopError(QStringLiteral("No such file or directory: ''"));
        if (!QDir().mkpath(folder))
            throw platform::DesktopError(
                QStringLiteral("cannot create the folder '%1'").arg(folder));

        const QString stamp =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
        const QImage image = m_facilities.screen->capture_first_monitor();

        // Two captures within one second each keep their own file: "-1", "-2", ... for the
        // later ones. NewOnly claims the name atomically, also against another thread.
        const QDir dir(folder);
        QString path;
        QFile file;
        for (int n = 0;; ++n) {
            const QString name = n == 0 ? QStringLiteral("screenshot-%1.png").arg(stamp)
                                        : QStringLiteral("screenshot-%1-%2.png").arg(stamp).arg(n);
            path = dir.filePath(name);
            file.setFileName(path);
            if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                break;
            if (!file.exists())
                throw platform::DesktopError(
                    QStringLiteral("cannot write '%1': %2").arg(path, file.errorString()));
        }
        if (!image.save(&file, "PNG")) {
            file.close();
            file.remove();
            throw platform::DesktopError(QStringLiteral("cannot write '%1' as PNG").arg(path));
        }
        file.close();
        print_stdout(QStringLiteral("Captura de pantalla guardada en: ") + path);
    } catch (const VelmoraError& e) {
        throw ActionExecutionError(QStringLiteral("No se pudo tomar la captura: ") + e.message());
    }
}

void ActionExecutor::start_macro(const JsonValue& steps_value) {
    if (m_macro_thread && m_macro_thread->isRunning()) {
        print_stdout(QStringLiteral("Ya hay una macro en ejecución."));
        return;
    }
    const JsonArray* items = steps_value.as_array();
    if (items == nullptr)
        throw TypeError(QStringLiteral("steps debe ser una lista de acciones, no %1")
                            .arg(steps_value.debug_text()));
    QList<Action> steps;
    for (const JsonValue& item : *items) {
        const JsonObject* stored = item.as_object();
        if (stored == nullptr)
            throw TypeError(
                QStringLiteral("un paso de la macro no es una acción: %1").arg(item.debug_text()));
        steps.append(Action::from_dict(*stored));
    }

    auto* thread = new QThread();
    auto* worker = new MacroWorker(this, steps);
    m_macro_thread = thread;
    m_macro_worker = worker;
    m_macro_stop = worker->stop_flag();
    const quint64 generation = ++m_macro_generation;
    worker->moveToThread(thread);

    connect(worker, &MacroWorker::macro_started, this, &ActionExecutor::macro_started);
    connect(worker, &MacroWorker::step_completed, this, &ActionExecutor::step_completed);
    connect(worker, &MacroWorker::macro_finished, this, &ActionExecutor::macro_finished);
    connect(worker, &MacroWorker::macro_error, this, &ActionExecutor::macro_error);
    connect(thread, &QThread::started, worker, &MacroWorker::run);
    connect(worker, &MacroWorker::macro_finished, thread, &QThread::quit);
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, this,
            [this, generation] { _on_macro_cleanup(generation); });

    thread->start();
}

void ActionExecutor::stop_macro() {
    // Through the shared flag: the worker may already be gone on its own thread.
    if (m_macro_stop)
        m_macro_stop->store(true);
}

void ActionExecutor::_on_macro_cleanup(quint64 generation) {
    print_stdout(QStringLiteral("Limpiando referencias del hilo y worker de la macro."));
    if (generation != m_macro_generation)
        return;
    m_macro_thread = nullptr;
    m_macro_worker = nullptr;
    m_macro_stop.reset();
}

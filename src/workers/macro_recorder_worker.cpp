#include "workers/macro_recorder_worker.h"

#include "platform/desktop_platform.h"
#include "utils/errors.h"
#include "utils/logging.h"

#include <algorithm>
#include <chrono>
#include <cmath>

VELMORA_LOGGER(logger, "velmora.workers.macro_recorder_worker")

using platform::HookKey;
using platform::NamedKey;

namespace {

double steady_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

QHash<NamedKey, QString> build_modifier_map() {
    return {
        {NamedKey::Ctrl, QStringLiteral("Ctrl")},    {NamedKey::CtrlL, QStringLiteral("Ctrl")},
        {NamedKey::CtrlR, QStringLiteral("Ctrl")},   {NamedKey::Shift, QStringLiteral("Shift")},
        {NamedKey::ShiftL, QStringLiteral("Shift")}, {NamedKey::ShiftR, QStringLiteral("Shift")},
        {NamedKey::Alt, QStringLiteral("Alt")},      {NamedKey::AltL, QStringLiteral("Alt")},
        {NamedKey::AltR, QStringLiteral("Alt")},     {NamedKey::Cmd, QStringLiteral("Cmd")},
        {NamedKey::CmdL, QStringLiteral("Cmd")},     {NamedKey::CmdR, QStringLiteral("Cmd")},
    };
}

int modifier_order(const QString& name) {
    if (name == QLatin1String("Ctrl"))
        return 0;
    if (name == QLatin1String("Shift"))
        return 1;
    if (name == QLatin1String("Alt"))
        return 2;
    if (name == QLatin1String("Cmd"))
        return 3;
    return 99;
}

// A name as it appears in a list in the log: quoted, single quotes unless the name holds one.
QString quoted(const QString& name) {
    const QChar quote = name.contains(u'\'') && !name.contains(u'"') ? QChar(u'"') : QChar(u'\'');
    QString out = quote;
    for (QChar c : name) {
        if (c == u'\\' || c == quote)
            out += u'\\';
        out += c;
    }
    return out + quote;
}

} // namespace

const QHash<NamedKey, QString>& KEY_NAME_MAP() {
    static const QHash<NamedKey, QString> table = [] {
        QHash<NamedKey, QString> t{
            {NamedKey::Enter, QStringLiteral("Enter")},
            {NamedKey::Backspace, QStringLiteral("Backspace")},
            {NamedKey::Space, QStringLiteral("Space")},
            {NamedKey::Tab, QStringLiteral("Tab")},
            {NamedKey::Esc, QStringLiteral("Esc")},
            {NamedKey::Delete, QStringLiteral("Delete")},
            {NamedKey::Insert, QStringLiteral("Insert")},
            {NamedKey::Home, QStringLiteral("Home")},
            {NamedKey::End, QStringLiteral("End")},
            {NamedKey::PageUp, QStringLiteral("PageUp")},
            {NamedKey::PageDown, QStringLiteral("PageDown")},
            {NamedKey::Up, QStringLiteral("Up")},
            {NamedKey::Down, QStringLiteral("Down")},
            {NamedKey::Left, QStringLiteral("Left")},
            {NamedKey::Right, QStringLiteral("Right")},
            {NamedKey::CapsLock, QStringLiteral("CapsLock")},
            {NamedKey::NumLock, QStringLiteral("NumLock")},
            {NamedKey::ScrollLock, QStringLiteral("ScrollLock")},
            {NamedKey::PrintScreen, QStringLiteral("PrintScreen")},
            {NamedKey::Pause, QStringLiteral("Pause")},
        };
        for (int n = 1; n <= 20; ++n)
            t.insert(*platform::function_key(n), QStringLiteral("F%1").arg(n));
        return t;
    }();
    return table;
}

const QHash<int, QString>& VK_CODE_MAP() {
    static const QHash<int, QString> table = [] {
        QHash<int, QString> t;
        for (int code = 48; code <= 57; ++code)
            t.insert(code, QString(QChar(code)));
        for (int code = 65; code <= 90; ++code)
            t.insert(code, QString(QChar(code)));
        for (int code = 96; code <= 105; ++code)
            t.insert(code, QString(QChar(u'0' + (code - 96))));
        const std::pair<int, char> others[] = {
            {106, '*'}, {107, '+'},  {109, '-'}, {110, '.'},  {111, '/'}, {186, ';'},
            {187, '='}, {188, ','},  {189, '-'}, {190, '.'},  {191, '/'}, {192, '`'},
            {219, '['}, {220, '\\'}, {221, ']'}, {222, '\''},
        };
        for (const auto& [code, c] : others)
            t.insert(code, QString(QLatin1Char(c)));
        return t;
    }();
    return table;
}

MacroRecorderWorker::MacroRecorderWorker()
    : MacroRecorderWorker([] { return platform::create_keyboard_hook(); }, steady_seconds) {}

MacroRecorderWorker::MacroRecorderWorker(HookFactory hook_factory, Clock clock)
    : QObject(nullptr), MODIFIER_MAP(build_modifier_map()), m_hook_factory(std::move(hook_factory)),
      m_clock(std::move(clock)) {
    qRegisterMetaType<Action>();
}

MacroRecorderWorker::~MacroRecorderWorker() {
    stop();
    std::unique_ptr<platform::KeyboardHook> listener;
    {
        std::lock_guard lock(m_mutex);
        listener = std::move(_listener);
    }
    if (listener) {
        listener->stop();
        listener->wait();
    }
}

void MacroRecorderWorker::run() {
    // Thread entry: whatever error happens, finished is emitted, since the owner waits for it.
    // Only std::exception is caught: a forced termination unwinds the thread with an exception of
    // its own, which must travel on (swallowing it aborts the whole process).
    try {
        m_is_running = true;
        _last_action_time = m_clock();
        _pressed_keys.clear();
        m_modifiers_at_press.clear();
        _text_buffer.clear();
        std::unique_ptr<platform::KeyboardHook> previous;
        {
            std::lock_guard lock(m_mutex);
            m_queue.clear();
            m_listener_done = false;
            m_idle_deadline.reset();
            previous = std::move(_listener);
        }
        previous.reset();
        logger().info(QStringLiteral("Starting macro recording... (Press 'Esc' to stop)"));

        std::unique_ptr<platform::KeyboardHook> hook = m_hook_factory();
        platform::KeyboardHook* listener = hook.get();
        {
            std::lock_guard lock(m_mutex);
            _listener = std::move(hook);
        }
        // A stop that came while the listener did not exist yet.
        if (!m_is_running)
            listener->stop();

        platform::KeyboardHook::Callbacks callbacks;
        callbacks.on_press = [this](const HookKey& key) { return _on_press(key); };
        callbacks.on_release = [this](const HookKey& key) { return _on_release(key); };
        callbacks.on_finished = [this] { _on_listener_finished(); };
        try {
            listener->start(std::move(callbacks));
        } catch (const VelmoraError& e) {
            logger().error(QStringLiteral("Could not start the keyboard hook: ") + e.message());
            m_is_running = false;
            logger().info(QStringLiteral("Macro recording stopped."));
            emit finished();
            return;
        }

        process_events();
        listener->wait();
        {
            std::lock_guard lock(m_mutex);
            m_idle_deadline.reset();
        }
        _flush_text_buffer(m_clock());
        logger().info(QStringLiteral("Macro recording stopped."));
    } catch (const std::exception& e) {
        logger().error(QStringLiteral("Macro recording failed: ") + error_text(e));
    }
    m_is_running = false;
    emit finished();
}

void MacroRecorderWorker::stop() {
    if (!m_is_running)
        return;
    logger().info(QStringLiteral("Macro stop request received."));
    std::lock_guard lock(m_mutex);
    m_idle_deadline.reset();
    m_is_running = false;
    if (_listener)
        _listener->stop();
}

bool MacroRecorderWorker::_on_press(const HookKey& key) {
    if (!m_is_running)
        return false;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(Event{Event::Press, key, m_clock()});
    }
    m_wake.notify_one();
    return true;
}

bool MacroRecorderWorker::_on_release(const HookKey& key) {
    if (!m_is_running)
        return false;
    if (key.is(NamedKey::Esc)) {
        logger().info(QStringLiteral("'Esc' key pressed. Stopping macro recording."));
        stop();
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(Event{Event::Release, key, m_clock()});
    }
    m_wake.notify_one();
    return true;
}

void MacroRecorderWorker::_on_listener_finished() {
    {
        std::lock_guard lock(m_mutex);
        m_listener_done = true;
        m_listener_done_time = m_clock();
    }
    m_wake.notify_one();
}

void MacroRecorderWorker::process_events() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        // The idle timer and the key events are served in time order, one at a time, so the
        // flush sees the buffer exactly as a punctual timer would.
        if (!m_queue.empty()) {
            if (m_idle_deadline && *m_idle_deadline <= m_queue.front().time) {
                const double at = *m_idle_deadline;
                m_idle_deadline.reset();
                lock.unlock();
                _flush_text_buffer(at);
                lock.lock();
                continue;
            }
            const Event event = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            if (event.kind == Event::Press)
                handle_press(event.key);
            else
                handle_release(event.key, event.time);
            lock.lock();
            continue;
        }
        if (m_idle_deadline) {
            const double at = *m_idle_deadline;
            const bool due = m_listener_done ? at <= m_listener_done_time : m_clock() >= at;
            if (due) {
                m_idle_deadline.reset();
                lock.unlock();
                _flush_text_buffer(at);
                lock.lock();
                continue;
            }
        }
        if (m_listener_done)
            return;
        if (m_idle_deadline) {
            // Re-read the clock at least every 10 ms: it need not be the system's.
            const double remaining = *m_idle_deadline - m_clock();
            const auto wait = std::chrono::duration<double>(std::clamp(remaining, 0.0, 0.010));
            m_wake.wait_for(lock, wait);
        } else {
            m_wake.wait(lock);
        }
    }
}

void MacroRecorderWorker::handle_press(const HookKey& key) {
    if (_pressed_keys.contains(key))
        return; // a held key repeating
    QString line = QStringLiteral("Key pressed: ") + _get_key_name(key);
    if (!key.is_named())
        line += QStringLiteral(" (vk=%1)")
                    .arg(key.vk ? QString::number(*key.vk) : QStringLiteral("None"));
    logger().debug(line);
    if (!is_modifier(key)) {
        QList<HookKey> modifiers;
        for (const HookKey& k : std::as_const(_pressed_keys)) {
            if (is_modifier(k))
                modifiers.append(k);
        }
        m_modifiers_at_press.insert(key, modifiers);
    }
    _pressed_keys.append(key);
}

void MacroRecorderWorker::handle_release(const HookKey& key, double now) {
    logger().debug(QStringLiteral("Key released: ") + _get_key_name(key));
    const qsizetype index = _pressed_keys.indexOf(key);
    if (index >= 0) {
        _process_key_release(key, now);
        _pressed_keys.removeAt(index);
        m_modifiers_at_press.remove(key);
    }
    QStringList held;
    for (const HookKey& k : std::as_const(_pressed_keys))
        held.append(quoted(_get_key_name(k)));
    logger().debug(QStringLiteral("Keys held: [") + held.join(QStringLiteral(", ")) +
                   QLatin1Char(']'));
}

void MacroRecorderWorker::_process_key_release(const HookKey& released_key, double now) {
    if (is_modifier(released_key))
        return;
    QList<HookKey> modifiers = m_modifiers_at_press.value(released_key);
    for (const HookKey& k : std::as_const(_pressed_keys)) {
        if (is_modifier(k) && !modifiers.contains(k))
            modifiers.append(k);
    }
    if (!modifiers.isEmpty()) {
        _flush_text_buffer(now);
        _record_delay(now);
        const QString combination = _build_combination_string(modifiers, released_key);
        if (!combination.isEmpty()) {
            logger().info(QStringLiteral("Macro Step (Keystroke): ") + combination);
            emit_step(ActionType::KEYSTROKE, QStringLiteral("keys"), combination);
        }
        return;
    }
    if (released_key.named && KEY_NAME_MAP().contains(*released_key.named)) {
        const QString name = KEY_NAME_MAP().value(*released_key.named);
        _flush_text_buffer(now);
        _record_delay(now);
        logger().info(QStringLiteral("Macro Step (Keystroke): ") + name);
        emit_step(ActionType::KEYSTROKE, QStringLiteral("keys"), name);
        return;
    }
    if (_is_text_char(released_key)) {
        _text_buffer += released_key.character;
        logger().debug(QStringLiteral("Added to text buffer: '%1' (total: '%2')")
                           .arg(released_key.character, _text_buffer));
        restart_idle_timer(now);
    }
}

bool MacroRecorderWorker::is_modifier(const HookKey& key) const {
    return key.named && MODIFIER_MAP.contains(*key.named);
}

QString MacroRecorderWorker::_get_key_name(const HookKey& key) const {
    if (key.named) {
        auto named = KEY_NAME_MAP().constFind(*key.named);
        if (named != KEY_NAME_MAP().constEnd())
            return *named;
        auto modifier = MODIFIER_MAP.constFind(*key.named);
        if (modifier != MODIFIER_MAP.constEnd())
            return *modifier;
    }
    if (key.character.size() == 1) {
        const ushort c = key.character.at(0).unicode();
        if ((c >= 32 && c <= 126) || c == 11 || c == 12)
            return key.character;
    }
    if (key.vk) {
        auto it = VK_CODE_MAP().constFind(*key.vk);
        if (it != VK_CODE_MAP().constEnd())
            return *it;
    }
    return key.text_form();
}

bool MacroRecorderWorker::_is_text_char(const HookKey& key) const {
    if (key.named && (MODIFIER_MAP.contains(*key.named) || KEY_NAME_MAP().contains(*key.named)))
        return false;
    if (key.character.isEmpty())
        return false;
    for (uint cp : key.character.toUcs4()) {
        if (cp == '\t' || cp == '\n' || cp == '\r' || cp < 32)
            return false;
    }
    return true;
}

QString MacroRecorderWorker::_build_combination_string(const QList<HookKey>& modifiers_set,
                                                       const HookKey& main_key) const {
    QStringList names;
    for (const HookKey& k : modifiers_set) {
        if (!k.named)
            continue;
        auto it = MODIFIER_MAP.constFind(*k.named);
        if (it != MODIFIER_MAP.constEnd() && !names.contains(*it))
            names.append(*it);
    }
    QString key_name = _get_key_name(main_key);
    if (key_name.isEmpty())
        return QString();
    const QList<uint> cps = key_name.toUcs4();
    if (cps.size() == 1 && QChar::isLetter(cps.first()))
        key_name = key_name.toUpper();
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return modifier_order(a) < modifier_order(b);
    });
    names.append(key_name);
    return names.join(QLatin1Char('+'));
}

void MacroRecorderWorker::_flush_text_buffer(double now) {
    if (_text_buffer.isEmpty())
        return;
    _record_delay(now);
    logger().info(QStringLiteral("Macro Step (Write): '%1'").arg(_text_buffer));
    emit_step(ActionType::WRITE_TEXT, QStringLiteral("text"), _text_buffer);
    _text_buffer.clear();
    _last_action_time = now;
}

void MacroRecorderWorker::_record_delay(double now) {
    if (!_last_action_time) {
        _last_action_time = now;
        return;
    }
    // Whole milliseconds toward zero; the nudge keeps 0.051 s from coming out as 50.9999 ms.
    const double elapsed_ms = (now - *_last_action_time) * 1000;
    const qint64 pause = qint64(std::trunc(elapsed_ms + (elapsed_ms >= 0 ? 1e-6 : -1e-6)));
    _last_action_time = now;
    if (pause > 50) {
        logger().info(QStringLiteral("Macro Step (Delay): %1ms").arg(pause));
        emit_step(ActionType::DELAY, QStringLiteral("delay_ms"), JsonValue(pause));
    }
}

void MacroRecorderWorker::emit_step(ActionType type, const QString& key, const JsonValue& value) {
    JsonObject parameters;
    parameters.insert(key, value);
    emit step_recorded(Action(type, std::move(parameters)));
}

void MacroRecorderWorker::restart_idle_timer(double now) {
    std::lock_guard lock(m_mutex);
    m_idle_deadline = now + TEXT_BUFFER_TIMEOUT / 1000.0;
}

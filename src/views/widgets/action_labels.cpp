#include "views/widgets/action_labels.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("ActionLabels", text);
}

QString text_param(const Action& action, const char* key) {
    return action.parameters.value(QString::fromLatin1(key)).to_string();
}

QString elide(const QString& text, int max) {
    QString flat = text.simplified();
    if (flat.size() <= max)
        return flat;
    return flat.left(max - 1) + QChar(0x2026);
}

int step_count(const Action& action) {
    const JsonValue steps = action.parameters.value(QStringLiteral("steps"));
    const JsonArray* list = steps.as_array();
    return list ? int(list->size()) : 0;
}

} // namespace

QList<ActionType> ActionLabels::editable_types() {
    return {ActionType::NONE,           ActionType::KEYSTROKE,  ActionType::WRITE_TEXT,
            ActionType::MEDIA_CONTROL,  ActionType::OPEN_URL,   ActionType::RUN_PROGRAM,
            ActionType::SYSTEM_COMMAND, ActionType::SCREENSHOT, ActionType::DELAY,
            ActionType::MACRO};
}

bool ActionLabels::is_editable(ActionType type) {
    return editable_types().contains(type);
}

QString ActionLabels::type_label(ActionType type) {
    switch (type) {
    case ActionType::NONE:
        return tr("No action");
    case ActionType::KEYSTROKE:
        return tr("Key combination");
    case ActionType::WRITE_TEXT:
        return tr("Type text");
    case ActionType::MEDIA_CONTROL:
        return tr("Media control");
    case ActionType::OPEN_URL:
        return tr("Open web address");
    case ActionType::RUN_PROGRAM:
        return tr("Start program");
    case ActionType::SYSTEM_COMMAND:
        return tr("Run command");
    case ActionType::SCREENSHOT:
        return tr("Screenshot");
    case ActionType::DELAY:
        return tr("Pause");
    case ActionType::MACRO:
        return tr("Macro");
    case ActionType::LAYER:
        return tr("Layer (device only)");
    case ActionType::MOUSE_CLICK:
        return tr("Mouse click (device only)");
    case ActionType::MOUSE_MOVE:
        return tr("Mouse move (device only)");
    case ActionType::QUANTUM:
        return tr("Device function (device only)");
    }
    return enum_name(type);
}

QString ActionLabels::media_label(const QString& control_value) {
    const std::optional<MediaControl> member = enum_from_value<MediaControl>(control_value);
    if (!member)
        return control_value;
    switch (*member) {
    case MediaControl::PLAY_PAUSE:
        return tr("Play / Pause");
    case MediaControl::NEXT_TRACK:
        return tr("Next track");
    case MediaControl::PREVIOUS_TRACK:
        return tr("Previous track");
    case MediaControl::VOLUME_UP:
        return tr("Volume up");
    case MediaControl::VOLUME_DOWN:
        return tr("Volume down");
    case MediaControl::MUTE:
        return tr("Mute");
    }
    return control_value;
}

QString ActionLabels::summary(const Action& action) {
    switch (action.action_type) {
    case ActionType::NONE:
        return QString();
    case ActionType::KEYSTROKE:
        return elide(text_param(action, "keys"), 22);
    case ActionType::WRITE_TEXT: {
        const QString text = text_param(action, "text");
        return text.isEmpty() ? type_label(action.action_type)
                              : QChar(0x201C) + elide(text, 18) + QChar(0x201D);
    }
    case ActionType::MEDIA_CONTROL:
        return media_label(text_param(action, "control"));
    case ActionType::OPEN_URL: {
        const QString url = text_param(action, "url");
        const QString host = QUrl::fromUserInput(url).host();
        return elide(host.isEmpty() ? url : host, 22);
    }
    case ActionType::RUN_PROGRAM: {
        const QString path = text_param(action, "path");
        return elide(QFileInfo(path).fileName().isEmpty() ? path : QFileInfo(path).fileName(), 22);
    }
    case ActionType::SYSTEM_COMMAND:
        return elide(text_param(action, "command"), 22);
    case ActionType::SCREENSHOT:
        return tr("Screenshot");
    case ActionType::DELAY:
        return tr("Pause %1 ms")
            .arg(action.parameters.value(QStringLiteral("delay_ms")).to_double(100), 0, 'f', 0);
    case ActionType::MACRO: {
        const int n = step_count(action);
        return n == 1 ? tr("Macro · 1 step") : tr("Macro · %1 steps").arg(n);
    }
    default:
        return type_label(action.action_type);
    }
}

QString ActionLabels::step_text(const Action& action) {
    switch (action.action_type) {
    case ActionType::KEYSTROKE:
        return tr("Keys  %1").arg(text_param(action, "keys"));
    case ActionType::WRITE_TEXT:
        return tr("Text  %1")
            .arg(QChar(0x201C) + elide(text_param(action, "text"), 40) + QChar(0x201D));
    case ActionType::DELAY:
        return tr("Pause  %1 ms")
            .arg(action.parameters.value(QStringLiteral("delay_ms")).to_double(100), 0, 'f', 0);
    default: {
        const QString detail = summary(action);
        return detail.isEmpty() || detail == type_label(action.action_type)
                   ? type_label(action.action_type)
                   : type_label(action.action_type) + QStringLiteral("  ") + detail;
    }
    }
}

QString ActionLabels::glyph_name(const Action& action) {
    switch (action.action_type) {
    case ActionType::KEYSTROKE:
        return QStringLiteral("keyboard");
    case ActionType::WRITE_TEXT:
        return QStringLiteral("text");
    case ActionType::MEDIA_CONTROL: {
        const auto member = enum_from_value<MediaControl>(text_param(action, "control"));
        if (!member)
            return QStringLiteral("play_pause");
        switch (*member) {
        case MediaControl::NEXT_TRACK:
            return QStringLiteral("next_track");
        case MediaControl::PREVIOUS_TRACK:
            return QStringLiteral("previous_track");
        case MediaControl::VOLUME_UP:
            return QStringLiteral("volume_up");
        case MediaControl::VOLUME_DOWN:
            return QStringLiteral("volume_down");
        case MediaControl::MUTE:
            return QStringLiteral("mute");
        default:
            return QStringLiteral("play_pause");
        }
    }
    case ActionType::OPEN_URL:
        return QStringLiteral("globe");
    case ActionType::RUN_PROGRAM:
        return QStringLiteral("app");
    case ActionType::SYSTEM_COMMAND:
        return QStringLiteral("terminal");
    case ActionType::SCREENSHOT:
        return QStringLiteral("camera");
    case ActionType::DELAY:
        return QStringLiteral("clock");
    case ActionType::MACRO:
        return QStringLiteral("macro");
    case ActionType::NONE:
        return QString();
    default:
        return QStringLiteral("chip");
    }
}

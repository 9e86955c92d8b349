#include "models/profile.h"

#include "utils/errors.h"

Profile::Profile() : Profile(QString()) {}

Profile::Profile(const QString& profile_name)
    : name(profile_name), space_names(default_space_names()) {
    for (int id = 0; id < BUTTON_COUNT; ++id)
        buttons.emplace(id, Button(id));
}

QStringList Profile::default_space_names() {
    QStringList names;
    for (int i = 1; i <= SPACE_COUNT; ++i)
        names.append(QStringLiteral("Space %1").arg(i));
    return names;
}

bool Profile::operator==(const Profile& other) const {
    return name == other.name && buttons == other.buttons && active_space == other.active_space &&
           space_names == other.space_names;
}

JsonObject Profile::to_dict() const {
    JsonObject out;
    out.insert(QStringLiteral("name"), name);
    out.insert(QStringLiteral("active_space"), active_space);
    JsonArray names;
    for (const QString& n : space_names)
        names.append(n);
    out.insert(QStringLiteral("space_names"), names);
    JsonObject stored_buttons;
    for (const auto& [id, button] : buttons)
        stored_buttons.insert(QString::number(id), button.to_dict());
    out.insert(QStringLiteral("buttons"), stored_buttons);
    return out;
}

Profile Profile::from_dict(const JsonValue& data) {
    const JsonObject* object = data.as_object();
    if (!object)
        throw ValueError(QStringLiteral("the profile document is not a JSON object"));

    const JsonValue name = object->value(QStringLiteral("name"));
    if (!name.is_string())
        throw ValueError(QStringLiteral("the profile has no \"name\" text"));
    Profile profile(name.to_string());

    const JsonValue space = object->value(QStringLiteral("active_space"));
    if (!space.is_null() && !space.is_integer())
        throw ValueError(QStringLiteral("\"active_space\" is not a whole number"));
    const qint64 active = space.to_integer();
    profile.active_space = (active >= 0 && active < SPACE_COUNT) ? int(active) : 0;

    const JsonValue names = object->value(QStringLiteral("space_names"));
    if (!names.is_null() && !names.is_array())
        throw ValueError(QStringLiteral("\"space_names\" is not a list"));
    if (const JsonArray* list = names.as_array()) {
        for (qsizetype i = 0; i < list->size() && i < SPACE_COUNT; ++i) {
            if (!list->at(i).is_string())
                throw ValueError(QStringLiteral("space name %1 is not a text").arg(i + 1));
            profile.space_names[i] = list->at(i).to_string();
        }
    }

    const JsonValue buttons = object->value(QStringLiteral("buttons"));
    if (!buttons.is_null() && !buttons.is_object())
        throw ValueError(QStringLiteral("\"buttons\" is not an object"));
    if (const JsonObject* stored = buttons.as_object()) {
        for (const auto& [key, value] : *stored) {
            bool ok = false;
            const int id = key.toInt(&ok);
            if (!ok)
                throw ValueError(QStringLiteral("button key \"%1\" is not a number").arg(key));
            if (!value.is_object())
                throw ValueError(QStringLiteral("button %1 is not an object").arg(key));
            Button button = Button::from_dict(*value.as_object());
            if (button.global_id != id)
                throw ValueError(
                    QStringLiteral("button %1 carries the id %2").arg(key).arg(button.global_id));
            profile.buttons.insert_or_assign(id, button);
        }
    }
    return profile;
}

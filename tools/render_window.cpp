// Renders the main window with a sample profile to a PNG, for the documentation.
//
//   velmora_render_window [output.png]      (default: window.png)
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "models/profile.h"
#include "views/main_window.h"
#include "views/widgets/button_editor_panel.h"
#include "views/widgets/mini_grid_widget.h"

#include <QApplication>
#include <QPixmap>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTimer>
#include <cstdio>

namespace {

Action keys(const char* combination) {
    return Action(ActionType::KEYSTROKE, JsonObject{{"keys", combination}});
}

Button button(int id, const QString& name, const Action& action, const char* icon = nullptr) {
    Button b(id);
    b.name = name;
    b.is_active = true;
    b.actions.insert(Button::SINGLE_CLICK, action);
    if (icon)
        b.icon = QString::fromLatin1(icon);
    return b;
}

Profile sample_profile() {
    Profile profile(QStringLiteral("Work"));
    profile.space_names = {QStringLiteral("Main"), QStringLiteral("Media"), QStringLiteral("Code"),
                           QStringLiteral("Meetings"), QStringLiteral("Games")};
    JsonArray standup;
    standup.append(keys("Ctrl+Alt+T").to_dict());
    standup.append(Action(ActionType::DELAY, JsonObject{{"delay_ms", 400}}).to_dict());
    standup.append(Action(ActionType::WRITE_TEXT, JsonObject{{"text", "Yesterday: "}}).to_dict());
    standup.append(keys("Enter").to_dict());
    const QList<Button> buttons = {
        button(0, "Copy", keys("Ctrl+C"), ":/icons/buttons/copy.png"),
        button(1, "Paste", keys("Ctrl+V"), ":/icons/buttons/paste.png"),
        button(2, "Screenshot", Action(ActionType::SCREENSHOT), ":/icons/buttons/camera.png"),
        button(3, "Play / Pause",
               Action(ActionType::MEDIA_CONTROL, JsonObject{{"control", "play_pause"}}),
               ":/icons/buttons/play_pause.png"),
        button(4, "Mute", Action(ActionType::MEDIA_CONTROL, JsonObject{{"control", "mute"}}),
               ":/icons/buttons/mute.png"),
        button(5, "Stand-up notes", Action(ActionType::MACRO, JsonObject{{"steps", standup}})),
        button(6, "Sign-off",
               Action(ActionType::WRITE_TEXT, JsonObject{{"text", "Best regards,\nAna"}}),
               ":/icons/buttons/mail.png"),
        button(7, "Team wiki",
               Action(ActionType::OPEN_URL, JsonObject{{"url", "https://wiki.example.com"}})),
    };
    for (const Button& b : buttons)
        profile.buttons.insert_or_assign(b.global_id, b);
    return profile;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("window.png");

    const Profile profile = sample_profile();
    View view;
    view.update_ports_list({QStringLiteral("COM3"), QStringLiteral("COM7")});
    view.on_edition_changed(Edition::PRO);
    view.set_connection_status(true, QStringLiteral("COM3"));
    view.update_profiles_list(
        {QStringLiteral("Work"), QStringLiteral("Streaming"), QStringLiteral("Photo editing")});
    view.set_active_profile(profile.name);
    view.update_buttons_display(profile.buttons, profile.active_space);
    view.mini_grid_widget->update_buttons_display(profile.buttons, profile.active_space);
    view.update_space_indicators(profile.active_space, profile.space_names);
    view.set_selected_button_in_grid(5);
    view.button_editor_panel->load_button_config(profile.buttons.at(5));
    view.show_macro_feedback(4);
    view.update_macro_feedback(2, QStringLiteral("Pause 400 ms"));
    view.status_bar->showMessage(QStringLiteral("Profile \"Work\" loaded"));
    // The size the window opens at on a large screen; the offscreen one is smaller.
    view.resize(1200, 780);
    view.show();
    view.trigger_mini_grid_feedback(3);

    int status = 1;
    // Let layouts settle before the picture is taken.
    QTimer::singleShot(200, &app, [&] {
        view.trigger_mini_grid_feedback(3);
        const QPixmap picture = view.grab();
        status = picture.save(out, "PNG") ? 0 : 1;
        if (status != 0)
            std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        app.quit();
    });
    app.exec();
    return status;
}

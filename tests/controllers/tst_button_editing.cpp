// Button editing through the application core, with the real window (offscreen), the real
// profile store in a temporary folder and the window's dialogs answered by the test.

#include "controllers/profile_controller.h"
#include "support/app_harness.h"
#include "support/fifo_watch.h"
#include "support/log_capture.h"
#include "support/modal_answerer.h"
#include "views/widgets/action_parameters_editor.h"
#include "views/widgets/button_editor_panel.h"
#include "views/widgets/grid_button_widget.h"
#include "views/widgets/grid_panel.h"
#include "views/widgets/grid_panel_signals.h"
#include "views/widgets/profile_bar.h"
#include "views/widgets/space_selector.h"
#include "views/widgets/virtual_keyboard_dialog.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

namespace {

// Drives button edits through the view's signals, real mouse clicks and dialogs, then compares the
// three places an edit can land: the store in memory, the profile document on disk and the editor
// panel. A fresh harness is seeded with an active button 1 and an inactive button 5 before the
// application starts, and the tests rely on those two. Disk checks go through a second store, so a
// change that stayed in memory cannot pass for a saved one. Save failures are provoked by turning
// the document into a folder and ended by removing that folder. The answerer closes modal dialogs
// and records them, so its count also proves that no dialog appeared.
const QString kCoreLog = QStringLiteral("velmora.controllers.main_controller");
const QString kStar = QStringLiteral(":/icons/buttons/star.png");

// Used both to seed buttons and as the expected value in comparisons, so a change to the parameter
// layout here moves both sides together.
Action keys_action(const QString& keys) {
    return Action(ActionType::KEYSTROKE, JsonObject{{QStringLiteral("keys"), keys}});
}

// Sets the name, the active flag and the single-click action and nothing else; the icon stays as
// the constructor leaves it, which is why tests can expect a seeded button to have none.
Button make_button(int id, const QString& name, bool active, const Action& action) {
    Button button(id);
    button.name = name;
    button.is_active = active;
    button.actions.insert(Button::SINGLE_CLICK, action);
    return button;
}

// The button as a fresh store reads it from disk.
Button stored_on_disk(const AppHarness& app, int id) {
    // Opens the same folder as the application's store but shares no memory with it. The button is
    // returned by value, so the result stays valid after this local store is gone.
    ConfigService reader(app.config_dir.path());
    reader.load_profile(ConfigService::default_profile_name());
    return reader.get_button_config(id);
}

// A document that cannot be opened gives the same empty array as an empty one, so the result is
// only telling when it is compared with content known to be there.
QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// From now on every save of the profile fails: its document's place is taken by a folder.
void break_profile_document(const AppHarness& app) {
    // The file has to go first, because a folder cannot be made under a name a file still holds.
    // Tests that need saving to work again remove the folder with removeRecursively().
    QVERIFY(QFile::remove(app.profile_document()));
    QVERIFY(QDir().mkpath(app.profile_document()));
}

} // namespace

// QtTest runs the slots in the order they are declared here and pairs a slot with the one of the
// same name ending in _data, so a renamed test must have its data slot renamed too.
class TestButtonEditing : public QObject {
    Q_OBJECT

private:
    // Declared before the answerer, so that default destruction also ends the answerer first, in
    // the same order as cleanup().
    std::unique_ptr<AppHarness> app;
    std::unique_ptr<ModalAnswerer> answerer;

    // Puts a small decodable picture in the configuration folder, outside the profile's icons
    // folder, so a copy made by the application can be told from its source. An empty string means
    // the picture could not be written.
    QString image_file(const QString& name) {
        const QString path = app->config_dir.filePath(name);
        QImage image(8, 8, QImage::Format_ARGB32);
        // A QImage made from a size has undefined pixels until it is filled.
        image.fill(Qt::red);
        // The format is named explicitly, so the content is PNG whatever extension the caller
        // chose.
        if (!image.save(path, "PNG"))
            return {};
        return path;
    }
    // Only composes the path and does not create the folder; some tests check that the folder is
    // still missing after a refused icon.
    QString icons_folder() const {
        return app->config_dir.filePath(ConfigService::default_profile_name() +
                                        QStringLiteral("/icons"));
    }

private Q_SLOTS:
    void init() {
        // The order matters: the buttons are saved before the core starts, so they are part of the
        // profile it starts with, and the answerer is already running by then, so a dialog raised
        // during start-up would not block the test.
        app = std::make_unique<AppHarness>(ScriptedDevice::Mode::Silent);
        app->store()->save_button_config(
            make_button(1, QStringLiteral("Copiar"), true, keys_action(QStringLiteral("Ctrl+C"))));
        app->store()->save_button_config(
            make_button(5, QStringLiteral("Dormido"), false, keys_action(QStringLiteral("F5"))));
        answerer = std::make_unique<ModalAnswerer>();
        answerer->start();
        app->start();
    }
    void cleanup() {
        // The answerer goes first so that it is no longer at work while the window and its dialogs
        // are torn down.
        answerer.reset();
        app.reset();
    }

    void click_activates_an_inactive_button_once();
    void saving_an_inactive_button_clears_the_selection();
    void resource_icon_is_kept_and_file_icon_copied();
    void removing_an_icon_deletes_its_file_after_the_save();
    void removing_an_icon_keeps_file_and_icon_when_the_save_fails();
    void removing_a_resource_icon_only_clears_it();
    void copy_and_paste_take_name_and_actions_only();
    void paste_without_copy_and_failed_copy_and_paste();
    void virtual_keyboard_fills_the_editor_only();
    void a_file_that_is_no_image_is_refused_before_any_copy();
    void a_pipe_is_refused_as_an_icon_without_being_opened();
    void a_space_switch_clears_the_editor_data();
    void a_space_switch_clears_the_editor();
    void a_failed_save_keeps_the_user_at_the_edit_data();
    void a_failed_save_keeps_the_user_at_the_edit();
    void a_discarded_edit_is_never_written_later();
};

void TestButtonEditing::click_activates_an_inactive_button_once() {
    ButtonEditorPanel* editor = app->view()->button_editor_panel;
    // The checks follow the emit directly, with no event loop in between, so activation, save and
    // opening in the editor must all happen within the signal's delivery.
    Q_EMIT app->view()->grid_button_clicked(5);
    QVERIFY(app->store()->get_button_config(5).is_active);
    QVERIFY(stored_on_disk(*app, 5).is_active);
    QCOMPARE(editor->current_button_id(), std::optional<int>(5));
    QVERIFY(editor->is_button_selected());

    // An active button is opened without writing the profile. The document on disk gets blank
    // lines that a save never writes, so any save would show in its content.
    QFile document(app->profile_document());
    // Append keeps the saved content and adds to its end; WriteOnly alone would empty the
    // document.
    QVERIFY(document.open(QIODevice::Append));
    QCOMPARE(document.write("\n\n\n"), qint64(3));
    // QFile buffers what it writes, so without the close the next read could miss the added lines
    // and the later comparison would start from the wrong content.
    document.close();
    const QByteArray marked = read_file(app->profile_document());
    Q_EMIT app->view()->grid_button_clicked(1);
    QCOMPARE(read_file(app->profile_document()), marked);
    QCOMPARE(editor->current_button_id(), std::optional<int>(1));
    QCOMPARE(answerer->count(), 0);
}

void TestButtonEditing::saving_an_inactive_button_clears_the_selection() {
    ButtonEditorPanel* editor = app->view()->button_editor_panel;
    Q_EMIT app->view()->grid_button_clicked(1);
    QVERIFY(editor->is_button_selected());

    // A copy, although the store hands out a reference: the store must learn of the new name
    // through the signal, not through this variable.
    Button edited = app->store()->get_button_config(1);
    edited.name = QStringLiteral("Pegar");
    Q_EMIT app->view()->button_config_changed(edited);
    QCOMPARE(stored_on_disk(*app, 1).name, QStringLiteral("Pegar"));
    QVERIFY(editor->is_button_selected());

    // The same copy goes out again with only the flag changed. The save before it kept the
    // selection, so what clears it here is the inactive state and not saving as such.
    edited.is_active = false;
    Q_EMIT app->view()->button_config_changed(edited);
    QVERIFY(!stored_on_disk(*app, 1).is_active);
    QVERIFY(!editor->is_button_selected());
}

void TestButtonEditing::resource_icon_is_kept_and_file_icon_copied() {
    // A path starting with \":/\" names a resource built into the program. It is stored unchanged
    // and nothing is copied; entryList() is also empty when the icons folder does not exist.
    Q_EMIT app->view()->select_button_icon_requested(1, kStar);
    QCOMPARE(app->store()->get_button_config(1).icon, std::optional<QString>(kStar));
    QCOMPARE(stored_on_disk(*app, 1).icon, std::optional<QString>(kStar));
    QVERIFY(QDir(icons_folder()).entryList(QDir::Files).isEmpty());

    const QString source = image_file(QStringLiteral("chosen.png"));
    QVERIFY(!source.isEmpty());
    Q_EMIT app->view()->select_button_icon_requested(1, source);
    const std::optional<QString> icon = app->store()->get_button_config(1).icon;
    // The optional is tested before it is read. A path different from the source shows that the
    // profile points to the copy and not to the user's own file.
    QVERIFY(icon && *icon != source);
    // Both sides are made absolute before the comparison, so a relative or differently written
    // path to the same folder does not fail it.
    QCOMPARE(QFileInfo(*icon).absolutePath(), QFileInfo(icons_folder()).absoluteFilePath());
    QVERIFY(QFileInfo::exists(*icon));
    // The picture is copied, not moved: the user's file must still be there afterwards.
    QVERIFY(QFileInfo::exists(source));
    QCOMPARE(stored_on_disk(*app, 1).icon, icon);
    QCOMPARE(answerer->count(), 0);
}

void TestButtonEditing::removing_an_icon_deletes_its_file_after_the_save() {
    Q_EMIT app->view()->select_button_icon_requested(1, image_file(QStringLiteral("a.png")));
    // The path is kept by value because the removal clears the icon in the store, and the test
    // still has to look for the file afterwards.
    const QString copy = *app->store()->get_button_config(1).icon;
    QVERIFY(QFileInfo::exists(copy));

    Q_EMIT app->view()->remove_button_icon_requested(1);
    QVERIFY(!app->store()->get_button_config(1).has_icon());
    QVERIFY(!stored_on_disk(*app, 1).has_icon());
    QVERIFY(!QFileInfo::exists(copy));
    QCOMPARE(answerer->count(), 0);
}

void TestButtonEditing::removing_an_icon_keeps_file_and_icon_when_the_save_fails() {
    Q_EMIT app->view()->select_button_icon_requested(1, image_file(QStringLiteral("a.png")));
    const QString copy = *app->store()->get_button_config(1).icon;
    // Broken only now, because choosing the icon above needs a working save of its own.
    break_profile_document(*app);

    Q_EMIT app->view()->remove_button_icon_requested(1);
    // Waits for the dialog to be recorded, as seen().at(0) needs an entry to read.
    QVERIFY(answerer->wait_for(1));
    QCOMPARE(answerer->seen().at(0).title, QStringLiteral("Icon Error"));
    // The profile on disk still names the file, so the file stays, and so does the icon.
    QVERIFY(QFileInfo::exists(copy));
    // The icon in memory must match the profile that is still on disk, so a failed removal changes
    // nothing the user can see.
    QCOMPARE(app->store()->get_button_config(1).icon, std::optional<QString>(copy));
}

void TestButtonEditing::removing_a_resource_icon_only_clears_it() {
    const QString other = image_file(QStringLiteral("other.png"));
    // Button 5 gets a file icon so that the folder holds one file while button 1 uses a resource.
    // A removal that deleted too much would then show.
    Q_EMIT app->view()->select_button_icon_requested(5, other);
    Q_EMIT app->view()->select_button_icon_requested(1, kStar);
    const QStringList before = QDir(icons_folder()).entryList(QDir::Files);
    // Makes sure that the later comparison of listings is not one empty list against another.
    QCOMPARE(before.size(), 1);

    Q_EMIT app->view()->remove_button_icon_requested(1);
    QVERIFY(!stored_on_disk(*app, 1).has_icon());
    QCOMPARE(QDir(icons_folder()).entryList(QDir::Files), before);
    // A button the profile lacks: the store's error in the icon dialog.
    Q_EMIT app->view()->remove_button_icon_requested(99);
    QVERIFY(answerer->wait_for(1));
    QCOMPARE(answerer->seen().at(0).title, QStringLiteral("Icon Error"));
    QCOMPARE(answerer->seen().at(0).text,
             QStringLiteral("No se encontró el botón con ID 99 en el perfil activo."));
}

void TestButtonEditing::copy_and_paste_take_name_and_actions_only() {
    Q_EMIT app->view()->select_button_icon_requested(1, image_file(QStringLiteral("a.png")));
    const QString source_icon = *app->store()->get_button_config(1).icon;
    // Capturing starts after the icon was chosen, so the exact comparison of messages below sees
    // nothing from that step.
    LogCapture logs;
    Q_EMIT app->view()->grid_panel_signals->copy_button_requested(1);
    QCOMPARE(app->view()->status_bar->currentMessage(), QStringLiteral("Botón copiado."));
    QCOMPARE(logs.messages(kCoreLog, QtInfoMsg),
             QStringList{QStringLiteral("Botón 1 copiado al portapapeles.")});

    // Later edits of the source do not reach the clipboard.
    Button& source = app->store()->get_button_config(1);
    source.name = QStringLiteral("Cambiado");
    source.actions[Button::SINGLE_CLICK].parameters[QStringLiteral("keys")] =
        QStringLiteral("Alt+F4");
    app->store()->save_button_config(source);

    Q_EMIT app->view()->grid_panel_signals->paste_button_requested(5);
    Q_EMIT app->view()->grid_panel_signals->paste_button_requested(8);
    // Button 5 was seeded inactive and without an icon, and button 8 was not seeded at all. Both
    // must end with the copied name and action, active, without an icon and with their own id
    // instead of the source's 1.
    for (const int id : {5, 8}) {
        const Button pasted = stored_on_disk(*app, id);
        QCOMPARE(pasted.global_id, id);
        QCOMPARE(pasted.name, QStringLiteral("Copiar"));
        QVERIFY(pasted.is_active);
        QVERIFY(!pasted.has_icon());
        QCOMPARE(pasted.actions.value(Button::SINGLE_CLICK), keys_action(QStringLiteral("Ctrl+C")));
    }
    // Each paste has actions of its own.
    app->store()->get_button_config(5).actions[Button::SINGLE_CLICK].parameters = JsonObject{};
    // Button 5's parameters were just emptied in memory. If the two pastes shared one parameter
    // object, button 8 would now be empty as well.
    QCOMPARE(app->store()->get_button_config(8).actions.value(Button::SINGLE_CLICK),
             keys_action(QStringLiteral("Ctrl+C")));
    // Pasting over a button with an icon copy leaves that file alone.
    QVERIFY(QFileInfo::exists(source_icon));
    // The first captured message is the one for the copy, already checked above, so mid(1) leaves
    // one message per paste, in the order of the pastes.
    QCOMPARE(logs.messages(kCoreLog, QtInfoMsg).mid(1),
             (QStringList{QStringLiteral("Acción pegada en el botón 5."),
                          QStringLiteral("Acción pegada en el botón 8.")}));
    QCOMPARE(answerer->count(), 0);
}

void TestButtonEditing::paste_without_copy_and_failed_copy_and_paste() {
    LogCapture logs;
    // Taken by value, so it stays as a record of the button while the store's own one could
    // change.
    const Button before = app->store()->get_button_config(5);
    Q_EMIT app->view()->grid_panel_signals->paste_button_requested(5);
    QVERIFY(answerer->wait_for(1));
    QCOMPARE(answerer->seen().at(0).title, QStringLiteral("Pegar Acción"));
    QCOMPARE(answerer->seen().at(0).text,
             QStringLiteral("No hay ninguna acción de botón en el portapapeles."));
    QCOMPARE(answerer->seen().at(0).icon, QMessageBox::Warning);
    QCOMPARE(app->store()->get_button_config(5), before);
    // An empty clipboard is told to the user but leaves no trace in the core's log, unlike the
    // failed copy that follows.
    QCOMPARE(logs.messages(kCoreLog), QStringList());

    // A copy of an id the profile lacks: logged, shown, and the clipboard stays empty.
    Q_EMIT app->view()->grid_panel_signals->copy_button_requested(99);
    QVERIFY(answerer->wait_for(2));
    QCOMPARE(answerer->seen().at(1).title, QStringLiteral("Error al Copiar"));
    const QString missing =
        QStringLiteral("No se encontró el botón con ID 99 en el perfil activo.");
    QCOMPARE(answerer->seen().at(1).text, missing);
    QCOMPARE(logs.messages(kCoreLog, QtCriticalMsg),
             QStringList{QStringLiteral("Error al copiar el botón 99: ") + missing});
    // A failed copy must not leave a half-filled clipboard that a later paste would accept.
    QVERIFY(!app->core()->_copied_button_data);

    // A paste whose save fails is only logged.
    Q_EMIT app->view()->grid_panel_signals->copy_button_requested(1);
    break_profile_document(*app);
    logs.clear();
    Q_EMIT app->view()->grid_panel_signals->paste_button_requested(5);
    // Gives an unwanted dialog time to appear, since the next check is that the count has stayed
    // at the two dialogs seen before.
    QTest::qWait(50);
    QCOMPARE(answerer->count(), 2);
    const QStringList errors = logs.messages(kCoreLog, QtCriticalMsg);
    QCOMPARE(errors.size(), 1);
    // Only the beginning is fixed; the rest is the store's own text for the failed save.
    QVERIFY2(errors.at(0).startsWith(QStringLiteral("Error al pegar en el botón 5: ")),
             qPrintable(errors.at(0)));
}

void TestButtonEditing::virtual_keyboard_fills_the_editor_only() {
    ButtonEditorPanel* editor = app->view()->button_editor_panel;
    Q_EMIT app->view()->grid_button_clicked(1);
    // A QPointer turns null when the dialog is destroyed, which lets the last check of this test
    // see that it was released.
    QPointer<VirtualKeyboardDialog> seen_dialog;
    QStringList shown_combination;
    answerer->answer_with([&](QWidget* dialog) {
        auto* keyboard = qobject_cast<VirtualKeyboardDialog*>(dialog);
        if (!keyboard)
            return false;
        seen_dialog = keyboard;
        // Read before Shift is pressed, so it records the combination the dialog was opened with.
        shown_combination = keyboard->combination();
        QToolButton* shift = keyboard->key_button(QStringLiteral("Shift"));
        if (!shift)
            return false;
        shift->click();
        keyboard->accept();
        return true;
    });
    // The dialog runs its own event loop inside this emit, so the answer above has been given and
    // the editor filled by the time it returns.
    Q_EMIT editor->open_virtual_keyboard_requested({QStringLiteral("Ctrl"), QStringLiteral("C")});
    QCOMPARE(answerer->count(), 1);
    QCOMPARE(shown_combination, (QStringList{QStringLiteral("Ctrl"), QStringLiteral("C")}));
    QVERIFY(seen_dialog);
    QCOMPARE(seen_dialog->parentWidget(), app->view());
    // Shift was pressed last but stands before C: from Ctrl, C plus Shift the result is Ctrl,
    // Shift, C, with the modifiers ahead of the key.
    QCOMPARE(editor->parameters_editor()->current_keys(),
             (QStringList{QStringLiteral("Ctrl"), QStringLiteral("Shift"), QStringLiteral("C")}));
    // Nothing is stored until the editor saves.
    QCOMPARE(stored_on_disk(*app, 1).actions.value(Button::SINGLE_CLICK),
             keys_action(QStringLiteral("Ctrl+C")));
    // The dialog is released once its event loop has ended.
    QTRY_VERIFY(!seen_dialog);
}

void TestButtonEditing::a_failed_save_keeps_the_user_at_the_edit_data() {
    // The route is matched by text in the test's chain of branches, so a new row needs a branch
    // there as well. The dialogs are the expected titles in order: saving directly shows just the
    // error, the other routes ask about the unsaved edit first, and creating a profile asks for
    // its name before that.
    QTest::addColumn<QString>("route");
    QTest::addColumn<QStringList>("dialogs");
    const QString question = QStringLiteral("Unsaved changes");
    const QString error = QStringLiteral("Configuration Error");
    QTest::newRow("Save button") << "save" << QStringList{error};
    QTest::newRow("another button") << "button" << QStringList{question, error};
    QTest::newRow("another space") << "space" << QStringList{question, error};
    QTest::newRow("another profile") << "profile" << QStringList{question, error};
    QTest::newRow("a new profile") << "create" << QStringList{"New profile", question, error};
    QTest::newRow("closing the window") << "close" << QStringList{question, error};
}

void TestButtonEditing::a_failed_save_keeps_the_user_at_the_edit() {
    QFETCH(QString, route);
    QFETCH(QStringList, dialogs);
    View* view = app->view();
    ButtonEditorPanel* editor = view->button_editor_panel;
    // A second profile to switch to.
    app->store()->create_profile(QStringLiteral("zona"));
    // Makes the default profile the active one again, whatever creating the second profile did to
    // it.
    app->store()->load_profile(ConfigService::default_profile_name());
    // The second profile was made directly in the store, so the profile bar has to be told before
    // its list can offer it.
    app->core()->profile_controller->update_profiles_list();
    view->show();

    QTest::mouseClick(view->grid_panel()->cell(1), Qt::LeftButton);
    QCOMPARE(editor->current_button_id(), std::optional<int>(1));
    // Creates the unsaved change that every route then has to deal with; the document is broken
    // after it, so the save meant for this edit is the one that fails.
    editor->name_edit()->setText(QStringLiteral("Pegar"));
    break_profile_document(*app);

    if (route == "create")
        answerer->answer_text(QStringLiteral("nuevo"));
    if (route != "save")
        answerer->answer_button(QMessageBox::Save);
    // Stays false on the routes that do not close the window. On the closing route, close()
    // returns false when the window refuses to close.
    bool closed = false;
    if (route == "save")
        QTest::mouseClick(editor->save_button(), Qt::LeftButton);
    else if (route == "button")
        QTest::mouseClick(view->grid_panel()->cell(2), Qt::LeftButton);
    else if (route == "space")
        QTest::mouseClick(view->space_selector()->segment(1), Qt::LeftButton);
    else if (route == "profile")
        Q_EMIT view->profile_bar()->profile_combo()->activated(
            view->profile_bar()->profile_combo()->findText(QStringLiteral("zona")));
    else if (route == "create")
        QTest::mouseClick(view->profile_bar()->create_button(), Qt::LeftButton);
    else if (route == "close")
        closed = view->close();
    // Waits for as many dialogs as the row names, then compares the whole list of titles, so an
    // extra or misplaced one fails too.
    QVERIFY(answerer->wait_for(int(dialogs.size())));
    QStringList titles;
    for (const ModalAnswerer::Seen& seen : answerer->seen())
        titles.append(seen.title);
    QCOMPARE(titles, dialogs);

    // The user stays where the edit is, and the edit stays unsaved in the editor.
    QVERIFY(!closed);
    QVERIFY(view->isVisible());
    QCOMPARE(app->store()->active_profile->name, ConfigService::default_profile_name());
    QCOMPARE(view->profile_bar()->profile_combo()->currentText(),
             ConfigService::default_profile_name());
    // On the route that creates a profile, \"nuevo\" must not appear: the failed save stops the
    // creation before it leaves anything behind.
    QCOMPARE(app->store()->get_available_profiles(),
             (QStringList{ConfigService::default_profile_name(), QStringLiteral("zona")}));
    QCOMPARE(app->store()->get_active_space(), 0);
    QVERIFY(view->space_selector()->segment(0)->isChecked());
    QCOMPARE(editor->current_button_id(), std::optional<int>(1));
    QVERIFY(view->grid_panel()->cell(1)->is_selected());
    QCOMPARE(editor->name_edit()->text(), QStringLiteral("Pegar"));
    QVERIFY(editor->has_unsaved_changes());
    QVERIFY(editor->save_button()->isEnabled());

    // Once the document can be written again, the same Save keeps the edit.
    QVERIFY(QDir(app->profile_document()).removeRecursively());
    QTest::mouseClick(editor->save_button(), Qt::LeftButton);
    QCOMPARE(stored_on_disk(*app, 1).name, QStringLiteral("Pegar"));
    QVERIFY(!editor->has_unsaved_changes());
    // The successful save raises no dialog, so the count stays at what the row expected.
    QCOMPARE(answerer->count(), int(dialogs.size()));
}

void TestButtonEditing::a_discarded_edit_is_never_written_later() {
    View* view = app->view();
    ButtonEditorPanel* editor = view->button_editor_panel;
    view->show();
    QTest::mouseClick(view->grid_panel()->cell(1), Qt::LeftButton);
    // A value copy taken before the edit; memory and disk are compared with it after the failed
    // save and again after the other button's save.
    const Button before = app->store()->get_button_config(1);
    editor->name_edit()->setText(QStringLiteral("Pegar"));
    break_profile_document(*app);
    QTest::mouseClick(editor->save_button(), Qt::LeftButton);
    QVERIFY(answerer->wait_for(1));
    QCOMPARE(answerer->seen().at(0).title, QStringLiteral("Configuration Error"));
    // What could not be written is not what the keypad's press runs either.
    QCOMPARE(app->store()->get_button_config(1), before);

    // The user gives up on the edit and leaves the button; the next save of another one
    // writes the profile as the user sees it.
    QVERIFY(QDir(app->profile_document()).removeRecursively());
    answerer->answer_button(QMessageBox::Discard);
    QTest::mouseClick(view->grid_panel()->cell(2), Qt::LeftButton);
    QVERIFY(answerer->wait_for(2));
    QCOMPARE(editor->current_button_id(), std::optional<int>(2));
    editor->name_edit()->setText(QStringLiteral("Copiar"));
    QTest::mouseClick(editor->save_button(), Qt::LeftButton);
    QCOMPARE(stored_on_disk(*app, 2).name, QStringLiteral("Copiar"));
    QCOMPARE(stored_on_disk(*app, 1), before);
    QCOMPARE(app->store()->get_button_config(1), before);
    // Two dialogs in total: the error from the failed save and the question about the edit on
    // leaving the button.
    QCOMPARE(answerer->count(), 2);
}

// The tests defined below still run, because the class declares them and the order of the
// declarations decides, not their place in the file.
QTEST_MAIN(TestButtonEditing)
#include "tst_button_editing.moc"

void TestButtonEditing::a_file_that_is_no_image_is_refused_before_any_copy() {
    // The name ends in .png while the content is text, so a check on the extension alone would let
    // it through.
    const QString text_file = app->config_dir.filePath(QStringLiteral("notes.png"));
    QFile file(text_file);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture\n");
    file.close();
    const QByteArray document = read_file(app->profile_document());

    // Picked in the editor's file dialog, as the user does.
    ButtonEditorPanel* editor = app->view()->button_editor_panel;
    Q_EMIT app->view()->grid_button_clicked(1);
    // The answer is prepared before the action is triggered, because triggering opens the file
    // dialog that takes it.
    answerer->answer_file(text_file);
    editor->icon_from_file_action()->trigger();
    // Two dialogs are recorded here: the file dialog at index 0 and the error at index 1.
    QVERIFY(answerer->wait_for(2));
    QCOMPARE(answerer->seen().at(1).title, QStringLiteral("Icon Error"));
    QCOMPARE(answerer->seen().at(1).text,
             QStringLiteral("The file \"%1\" is not an image and cannot be used as an icon.")
                 .arg(text_file));
    QVERIFY(!app->store()->get_button_config(1).has_icon());
    // The refusal comes before any preparation for a copy, so not even the icons folder was made.
    QVERIFY(!QFileInfo::exists(icons_folder()));
    QFile after(app->profile_document());
    // Opened directly and checked, because read_file() would turn a failed open into an empty
    // array and hide the reason.
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), document);
    QVERIFY(!editor->remove_icon_button()->isEnabled());
}

void TestButtonEditing::a_pipe_is_refused_as_an_icon_without_being_opened() {
    const QString pipe = app->config_dir.filePath(QStringLiteral("picture.png"));
    // Opening a pipe for reading normally blocks until someone opens it for writing, so an
    // application that tried to read this \"picture\" could hang; the watch tells whether anyone
    // opened it.
    FifoWatch watch(pipe);
    QVERIFY(watch.made());

    Q_EMIT app->view()->select_button_icon_requested(1, pipe);
    QVERIFY(answerer->wait_for(1));
    QCOMPARE(answerer->seen().at(0).title, QStringLiteral("Icon Error"));
    QCOMPARE(answerer->seen().at(0).text,
             QStringLiteral("Error al copiar el archivo de icono: '%1' is not a regular file")
                 .arg(pipe));
    QVERIFY(!watch.was_opened());
    QVERIFY(!app->store()->get_button_config(1).has_icon());
    QVERIFY(!QFileInfo::exists(icons_folder()));
}

void TestButtonEditing::a_space_switch_clears_the_editor_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("space");
    QTest::addColumn<QString>("stored_name");
    // Saving and discarding both reach space 1 but leave different names on disk. Cancel stays in
    // space 0 with the old name on disk and the new one in the editor.
    QTest::newRow("save") << int(QMessageBox::Save) << 1 << QStringLiteral("Pegar");
    QTest::newRow("discard") << int(QMessageBox::Discard) << 1 << QStringLiteral("Copiar");
    QTest::newRow("stay") << int(QMessageBox::Cancel) << 0 << QStringLiteral("Copiar");
}

void TestButtonEditing::a_space_switch_clears_the_editor() {
    QFETCH(int, answer);
    QFETCH(int, space);
    QFETCH(QString, stored_name);
    ButtonEditorPanel* editor = app->view()->button_editor_panel;
    SpaceSelector* spaces = app->view()->space_selector();

    // Nothing unsaved: no question, and the other space's button leaves the editor.
    Q_EMIT app->view()->grid_button_clicked(1);
    // The visit to space 2 and the way back happen with nothing unsaved, so the dialog count is
    // still 0 and the question counted below is the first.
    QTest::mouseClick(spaces->segment(2), Qt::LeftButton);
    QCOMPARE(app->store()->get_active_space(), 2);
    QCOMPARE(editor->current_button_id(), std::nullopt);
    QTest::mouseClick(spaces->segment(0), Qt::LeftButton);
    QCOMPARE(answerer->count(), 0);

    // Opened again because the switch of space emptied the editor.
    Q_EMIT app->view()->grid_button_clicked(1);
    editor->name_edit()->setText(QStringLiteral("Pegar"));
    answerer->answer_button(QMessageBox::StandardButton(answer));
    QTest::mouseClick(spaces->segment(1), Qt::LeftButton);
    QCOMPARE(answerer->count(), 1);
    QCOMPARE(answerer->seen().at(0).title, QStringLiteral("Unsaved changes"));
    QCOMPARE(app->store()->get_active_space(), space);
    QVERIFY(spaces->segment(space)->isChecked());
    QCOMPARE(stored_on_disk(*app, 1).name, stored_name);
    // Only the Cancel row expects space 0, so this branch checks that the edit is kept and the
    // other that the editor is empty.
    if (space == 0) {
        QCOMPARE(editor->current_button_id(), std::optional<int>(1));
        QCOMPARE(editor->name_edit()->text(), QStringLiteral("Pegar"));
    } else {
        QCOMPARE(editor->current_button_id(), std::nullopt);
        QVERIFY(!editor->is_button_selected());
    }
}

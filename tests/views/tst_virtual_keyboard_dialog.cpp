// The virtual keyboard dialog: built from the current combination, changed by clicks on its
// keys, and returning the chosen key names.

#include "support/modal_answerer.h"
#include "views/widgets/key_names.h"
#include "views/widgets/virtual_keyboard_dialog.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

// Checks the keyboard dialog from both ends: the key names it is given and the ones it hands out.
// Clicks change the lit keys, combination() reports the names in a fixed modifier order, and
// combination_selected carries them out once the dialog is accepted. Most tests call the dialog
// directly; the last one runs it with exec() and lets a ModalAnswerer press the keys.
class TestVirtualKeyboardDialog : public QObject {
    Q_OBJECT

private slots:
    void starts_from_current_combination_data();
    void starts_from_current_combination();
    void clicks_build_the_combination();
    void cancel_and_clear();
    void keys_use_names_the_executor_knows();
    void run_modally_with_a_parent();
};

void TestVirtualKeyboardDialog::starts_from_current_combination_data() {
    QTest::addColumn<QStringList>("current");
    QTest::addColumn<QStringList>("expected");
    // The keys shown pressed. It differs from "expected" where a name has no key on this keyboard,
    // such as F24: the name stays in the combination but nothing lights up for it.
    QTest::addColumn<QStringList>("lit");
    QTest::newRow("any case") << QStringList{"ctrl", "shift", "c"}
                              << QStringList{"Ctrl", "Shift", "C"}
                              << QStringList{"Ctrl", "Shift", "C"};
    // Both rules at once: Shift, Ctrl becomes Ctrl, Shift, and f5 takes the keyboard's spelling
    // F5.
    QTest::newRow("modifiers put in order")
        << QStringList{"Shift", "Ctrl", "f5"} << QStringList{"Ctrl", "Shift", "F5"}
        << QStringList{"Ctrl", "Shift", "F5"};
    QTest::newRow("recorder's spelling kept")
        << QStringList{"Alt", "printscreen"} << QStringList{"Alt", "PrintScreen"}
        << QStringList{"Alt"};
    QTest::newRow("name without a key kept")
        << QStringList{"Ctrl", "F24"} << QStringList{"Ctrl", "F24"} << QStringList{"Ctrl"};
    QTest::newRow("punctuation") << QStringList{"Ctrl", ";"} << QStringList{"Ctrl", ";"}
                                 << QStringList{"Ctrl", ";"};
    QTest::newRow("nothing") << QStringList{} << QStringList{} << QStringList{};
}

void TestVirtualKeyboardDialog::starts_from_current_combination() {
    QFETCH(QStringList, current);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, lit);
    VirtualKeyboardDialog dialog(current);
    QCOMPARE(dialog.combination(), expected);
    // Goes over all keys, not just the lit ones, so a key pressed by mistake fails too.
    for (const QString& name : dialog.key_names())
        QCOMPARE(dialog.key_button(name)->isChecked(), lit.contains(name));
    QCOMPARE(dialog.accept_button()->isEnabled(), !expected.isEmpty());

    // Accepting unchanged gives the combination back.
    QSignalSpy selected(&dialog, &VirtualKeyboardDialog::combination_selected);
    dialog.accept();
    // An empty combination is never handed out, even when accept() is called past the disabled
    // button.
    QCOMPARE(selected.size(), expected.isEmpty() ? 0 : 1);
    if (!expected.isEmpty())
        QCOMPARE(selected.at(0).at(0).toStringList(), expected);
}

// Modifiers switch on and off independently, while only one other key can be chosen at a time.
// From Ctrl+C the clicks lead to Ctrl+Alt+F5, then Alt+Cmd+F5, then Alt+Cmd+PageDown.
void TestVirtualKeyboardDialog::clicks_build_the_combination() {
    VirtualKeyboardDialog dialog({"Ctrl", "C"});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy selected(&dialog, &VirtualKeyboardDialog::combination_selected);

    QTest::mouseClick(dialog.key_button("Alt"), Qt::LeftButton);
    QTest::mouseClick(dialog.key_button("F5"), Qt::LeftButton); // replaces C
    QCOMPARE(dialog.combination(), (QStringList{"Ctrl", "Alt", "F5"}));
    QVERIFY(!dialog.key_button("C")->isChecked());
    QTest::mouseClick(dialog.key_button("Ctrl"), Qt::LeftButton); // off again
    QTest::mouseClick(dialog.key_button("Cmd"), Qt::LeftButton);
    QCOMPARE(dialog.combination(), (QStringList{"Alt", "Cmd", "F5"}));
    QTest::mouseClick(dialog.key_button("F5"), Qt::LeftButton); // off: modifiers only
    QTest::mouseClick(dialog.key_button("PageDown"), Qt::LeftButton);
    // Clicks on keys announce nothing; the signal waits for the accept button.
    QCOMPARE(selected.size(), 0);

    QTest::mouseClick(dialog.accept_button(), Qt::LeftButton);
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.at(0).at(0).toStringList(), (QStringList{"Alt", "Cmd", "PageDown"}));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestVirtualKeyboardDialog::cancel_and_clear() {
    VirtualKeyboardDialog dialog({"Ctrl", "Z"});
    QSignalSpy selected(&dialog, &VirtualKeyboardDialog::combination_selected);
    QTest::mouseClick(dialog.clear_button(), Qt::LeftButton);
    QCOMPARE(dialog.combination(), QStringList());
    QVERIFY(!dialog.accept_button()->isEnabled());
    dialog.accept(); // nothing chosen: nothing to hand out, the dialog stays
    QCOMPARE(selected.size(), 0);
    // Chooses a key again so that reject() has a combination to hold back; with nothing chosen the
    // check below would prove little.
    QTest::mouseClick(dialog.key_button("Y"), Qt::LeftButton);
    dialog.reject();
    QCOMPARE(selected.size(), 0);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void TestVirtualKeyboardDialog::keys_use_names_the_executor_knows() {
    VirtualKeyboardDialog dialog({});
    const QStringList names = dialog.key_names();
    // Checked in both directions: here no key may have a name outside KeyNames, and below no named
    // key may be missing from the keyboard.
    for (const QString& name : names)
        QVERIFY2(KeyNames::is_known(name), qPrintable(name));
    // Every named key of the executor's table, every letter and digit has a key.
    for (const QString& name : KeyNames::named_keys())
        QVERIFY2(names.contains(name), qPrintable(name));
    for (char c = 'A'; c <= 'Z'; ++c)
        QVERIFY(names.contains(QString(QLatin1Char(c))));
    for (char c = '0'; c <= '9'; ++c)
        QVERIFY(names.contains(QString(QLatin1Char(c))));
    // "+" joins the names in a written combination such as Alt+F4, so it is not offered as a key
    // name.
    QVERIFY(!names.contains("+"));
}

void TestVirtualKeyboardDialog::run_modally_with_a_parent() {
    QWidget window;
    window.show();
    auto* dialog = new VirtualKeyboardDialog({"Shift", "Tab"}, &window);
    QStringList received;
    // Connected before exec(), as the signal comes while exec() is still running; the captured
    // local outlives that call.
    connect(dialog, &VirtualKeyboardDialog::combination_selected, this,
            [&](const QStringList& keys) { received = keys; });
    ModalAnswerer answerer;
    answerer.answer_with([](QWidget* modal) {
        auto* keyboard = qobject_cast<VirtualKeyboardDialog*>(modal);
        if (!keyboard)
            return false;
        // Adds Ctrl to the Shift+Tab it opened with; the result lists Ctrl first although it was
        // pressed last.
        QTest::mouseClick(keyboard->key_button("Ctrl"), Qt::LeftButton);
        QTest::mouseClick(keyboard->accept_button(), Qt::LeftButton);
        return true;
    });
    answerer.start();
    // Blocks until the answerer has accepted the dialog, so the answerer must already be started.
    dialog->exec();
    // The window is also the dialog's parent and may destroy it first. That is no double delete,
    // since a destroyed QObject drops its pending deferred deletion.
    dialog->deleteLater();
    QCOMPARE(answerer.count(), 1);
    QCOMPARE(answerer.seen().at(0).title, QStringLiteral("Key combination"));
    QCOMPARE(received, (QStringList{"Ctrl", "Shift", "Tab"}));
}

QTEST_MAIN(TestVirtualKeyboardDialog)
#include "tst_virtual_keyboard_dialog.moc"

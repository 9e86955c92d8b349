// How the core routes each kind of device line, case by case, in a real Pro or Community
// session (the application as the entry point builds it, connected to the scripted keypad). The
// lines are handed to the core as the serial service hands them over, so each case is judged
// the moment it returns.

#include "controllers/profile_controller.h"
#include "support/app_harness.h"
#include "support/log_capture.h"
#include "support/modal_answerer.h"

#include <QSignalSpy>
#include <QTest>

namespace {

const QString kCoreLog = QStringLiteral("velmora.controllers.main_controller");
const QString kMissing = QStringLiteral("No se encontró el botón con ID %1 en el perfil activo.");

Button button_with(int id, bool active, bool with_action) {
    Button button(id);
    button.is_active = active;
    if (with_action)
        button.actions.insert(
            Button::SINGLE_CLICK,
            Action(ActionType::DELAY, JsonObject{{QStringLiteral("delay_ms"), 0}}));
    return button;
}

} // namespace

class TestLineRouting : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<AppHarness> app;
    std::unique_ptr<ModalAnswerer> answerer;

    // Puts the session into `edition`, reconnecting the keypad as that firmware when needed.
    bool ensure_session(Edition edition) {
        if (app->handshake()->state() == HandshakeState::DONE &&
            app->session()->get_current_edition() == edition)
            return true;
        if (app->serial()->is_connected()) {
            app->view()->connect_button->click(); // disconnects
            QDeadlineTimer deadline(5000);
            while (app->serial()->serial_port() && !deadline.hasExpired())
                QTest::qWait(5);
            QTest::qWait(50);
        }
        app->device.set_mode(edition == Edition::PRO ? ScriptedDevice::Mode::Pro
                                                     : ScriptedDevice::Mode::Community);
        return app->connect_device() && app->session()->get_current_edition() == edition;
    }

private Q_SLOTS:
    void initTestCase() {
        app = std::make_unique<AppHarness>(ScriptedDevice::Mode::Pro);
        ConfigService* store = app->store();
        for (const int id : {0, 13, 42, 44})
            store->save_button_config(button_with(id, true, true));
        store->save_button_config(button_with(4, false, true)); // inactive
        store->save_button_config(button_with(3, true, false)); // no action
        answerer = std::make_unique<ModalAnswerer>();
        answerer->start();
        app->start();
    }
    void cleanupTestCase() {
        answerer.reset();
        app.reset();
    }

    void routes_each_line_data();
    void routes_each_line();
};

void TestLineRouting::routes_each_line_data() {
    QTest::addColumn<Edition>("edition");
    QTest::addColumn<int>("space");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QList<int>>("feedback");
    QTest::addColumn<int>("actions");
    QTest::addColumn<int>("space_after");
    // Log lines of the core, each "<level>: <text>" with level W (warning) or E (error).
    QTest::addColumn<QStringList>("logs");

    const Edition pro = Edition::PRO;
    const Edition community = Edition::COMMUNITY;
    auto missing = [](int id) {
        return QStringLiteral("E: Error procesando acción para el botón %1: ").arg(id) +
               kMissing.arg(id);
    };

    QTest::newRow("pro position 0 of space 0")
        << pro << 0 << "button_pressed:0" << QList<int>{0} << 1 << 0 << QStringList();
    QTest::newRow("pro position 8 of space 4")
        << pro << 4 << "button_pressed:8" << QList<int>{44} << 1 << 4 << QStringList();
    QTest::newRow("pro position 4 of space 1, sign and blanks")
        << pro << 1 << "button_pressed: +4 " << QList<int>{13} << 1 << 1 << QStringList();
    QTest::newRow("pro field ends at the next colon")
        << pro << 1 << "button_pressed:4:x" << QList<int>{13} << 1 << 1 << QStringList();
    QTest::newRow("pro inactive button: feedback only")
        << pro << 0 << "button_pressed:4" << QList<int>{4} << 0 << 0 << QStringList();
    QTest::newRow("pro button without an action: feedback only")
        << pro << 0 << "button_pressed:3" << QList<int>{3} << 0 << 0 << QStringList();
    QTest::newRow("pro previous space")
        << pro << 2 << "button_pressed:9" << QList<int>() << 0 << 1 << QStringList();
    QTest::newRow("pro next space")
        << pro << 2 << "button_pressed:10" << QList<int>() << 0 << 3 << QStringList();
    QTest::newRow("pro no previous space before the first")
        << pro << 0 << "button_pressed:9" << QList<int>() << 0 << 0 << QStringList();
    QTest::newRow("pro position 11")
        << pro << 0 << "button_pressed:11" << QList<int>() << 0 << 0
        << QStringList{QStringLiteral("W: ID de botón Pro desconocido: 11")};
    QTest::newRow("pro position -1")
        << pro << 0 << "button_pressed:-1" << QList<int>() << 0 << 0
        << QStringList{QStringLiteral("W: ID de botón Pro desconocido: -1")};
    QTest::newRow("pro position beyond any int")
        << pro << 0 << "button_pressed:99999999999" << QList<int>() << 0 << 0
        << QStringList{QStringLiteral("W: ID de botón Pro desconocido: 99999999999")};
    QTest::newRow("pro position with leading zeros")
        << pro << 0 << "button_pressed:-00000000000000000000007" << QList<int>() << 0 << 0
        << QStringList{QStringLiteral("W: ID de botón Pro desconocido: -7")};
    QTest::newRow("pro nothing after the prefix")
        << pro << 0 << "button_pressed:" << QList<int>() << 0 << 0
        << QStringList{QStringLiteral(
               "E: Error al parsear el mensaje Pro 'button_pressed:': no es un número entero: ''")};
    QTest::newRow("pro letters after the prefix")
        << pro << 0 << "button_pressed:abc" << QList<int>() << 0 << 0
        << QStringList{QStringLiteral("E: Error al parsear el mensaje Pro 'button_pressed:abc': "
                                      "no es un número entero: 'abc'")};
    QTest::newRow("pro acknowledgement")
        << pro << 0 << "ACK:SET_MACRO:2:3" << QList<int>() << 0 << 0 << QStringList();
    QTest::newRow("pro heartbeat answer")
        << pro << 0 << "ACK_HEARTBEAT" << QList<int>() << 0 << 0 << QStringList();
    QTest::newRow("pro community press means nothing")
        << pro << 0 << "button_4" << QList<int>() << 0 << 0
        << QStringList{QStringLiteral("W: [PRO SESSION] Datos desconocidos recibidos: button_4")};
    QTest::newRow("pro community navigation means nothing")
        << pro << 1 << "BTN_IND1_PRESSED" << QList<int>() << 0 << 1
        << QStringList{
               QStringLiteral("W: [PRO SESSION] Datos desconocidos recibidos: BTN_IND1_PRESSED")};
    QTest::newRow("pro prefixes are case-sensitive")
        << pro << 0 << "Button_pressed:4" << QList<int>() << 0 << 0
        << QStringList{
               QStringLiteral("W: [PRO SESSION] Datos desconocidos recibidos: Button_pressed:4")};

    QTest::newRow("community global id, whatever the space")
        << community << 2 << "button_42" << QList<int>{42} << 1 << 2 << QStringList();
    QTest::newRow("community id not in the profile")
        << community << 0 << "button_99" << QList<int>{99} << 0 << 0 << QStringList{missing(99)};
    QTest::newRow("community negative id is dispatched")
        << community << 0 << "button_-3" << QList<int>{-3} << 0 << 0 << QStringList{missing(-3)};
    QTest::newRow("community field ends at the next underscore")
        << community << 0 << "button_42_x" << QList<int>{42} << 1 << 0 << QStringList();
    QTest::newRow("community pro press is a parse error")
        << community << 0 << "button_pressed:4" << QList<int>() << 0 << 0
        << QStringList{QStringLiteral("E: Error procesando mensaje Community 'button_pressed:4': "
                                      "no es un número entero: 'pressed:4'")};
    QTest::newRow("community id beyond any button")
        << community << 0 << "button_99999999999" << QList<int>() << 0 << 0
        << QStringList{QStringLiteral("E: Error procesando mensaje Community "
                                      "'button_99999999999': número fuera de rango: "
                                      "'99999999999'")};
    QTest::newRow("community previous space")
        << community << 3 << "BTN_IND1_PRESSED" << QList<int>() << 0 << 2 << QStringList();
    QTest::newRow("community next space, rest of the line ignored")
        << community << 3 << "BTN_IND2_PRESSED now" << QList<int>() << 0 << 4 << QStringList();
    QTest::newRow("community no next space after the last")
        << community << 4 << "BTN_IND2_PRESSED" << QList<int>() << 0 << 4 << QStringList();
    QTest::newRow("community heartbeat answer means nothing")
        << community << 0 << "ACK_HEARTBEAT" << QList<int>() << 0 << 0
        << QStringList{QStringLiteral(
               "W: [COMMUNITY SESSION] Datos desconocidos recibidos: ACK_HEARTBEAT")};
    QTest::newRow("community device error means nothing")
        << community << 0 << "ERR:x" << QList<int>() << 0 << 0
        << QStringList{
               QStringLiteral("W: [COMMUNITY SESSION] Datos desconocidos recibidos: ERR:x")};
}

void TestLineRouting::routes_each_line() {
    QFETCH(Edition, edition);
    QFETCH(int, space);
    QFETCH(QString, line);
    QFETCH(QList<int>, feedback);
    QFETCH(int, actions);
    QFETCH(int, space_after);
    QFETCH(QStringList, logs);

    QVERIFY(ensure_session(edition));
    answerer->clear(); // the disconnection's notice, if any
    app->store()->set_active_space(space);
    QSignalSpy visual(app->core(), &MainController::visual_feedback_requested);
    QSignalSpy requested(app->core(), &MainController::action_requested);
    LogCapture capture;

    Q_EMIT app->serial()->data_received(line);

    QList<int> shown;
    for (const QList<QVariant>& args : visual)
        shown.append(args.at(0).toInt());
    QCOMPARE(shown, feedback);
    QCOMPARE(int(requested.size()), actions);
    QCOMPARE(app->core()->profile_controller->get_active_space(), space_after);
    QStringList seen;
    for (const LogCapture::Entry& entry : capture.entries()) {
        if (entry.category != kCoreLog)
            continue;
        if (entry.type == QtWarningMsg)
            seen.append(QStringLiteral("W: ") + entry.message);
        else if (entry.type == QtCriticalMsg)
            seen.append(QStringLiteral("E: ") + entry.message);
    }
    QCOMPARE(seen, logs);
    QCOMPARE(answerer->count(), 0);
}

QTEST_MAIN(TestLineRouting)
#include "tst_line_routing.moc"

// FlasherWorker on a thread of its own, driving the real flasher service over the stand-in
// upload tool: which tool runs it makes, and the signals of each ending, in order.

#include "services/flasher_service.h"
#include "support/standin_tool.h"
#include "workers/flasher_worker.h"

#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <functional>
#include <memory>
#include <stop_token>

class TestFlasherWorker : public QObject {
    Q_OBJECT
private slots:
    void outcomes_data();
    void outcomes();
    void without_a_service_reports_the_missing_tool();
    void a_missing_image_runs_no_tool();
    void a_stop_during_the_core_check_downloads_nothing();

private:
    // Runs the worker on a new thread until it has finished; every signal is recorded as it
    // arrives here, queued as in the application. `started` is called once the thread runs,
    // with the worker's stop.
    QStringList run(FlasherService* service, const QString& board_fqbn = "arduino:avr:uno",
                    const std::function<void(std::stop_source&)>& started = {});
};

// Returns the signals as strings in arrival order. The recording lambdas run on the calling
// thread, because `this` is their context object, so `events` needs no lock. They are delivered
// while qWaitFor() below processes events.
QStringList TestFlasherWorker::run(FlasherService* service, const QString& board_fqbn,
                                   const std::function<void(std::stop_source&)>& started) {
    QStringList events;
    QThread thread;
    // Created without a parent, because moveToThread() refuses an object that has one.
    auto* worker = new FlasherWorker(service, QStringLiteral("/dev/ttyUSB0"), board_fqbn);
    // Taken before the thread starts: the worker deletes itself after finished, while a
    // stop_source shares ownership of its stop state and so stays usable.
    std::stop_source stop = worker->stop_handle();
    worker->moveToThread(&thread);
    connect(&thread, &QThread::started, worker, &FlasherWorker::run);
    // The QThread object belongs to the calling thread, so this quit is queued there. It is
    // connected ahead of the lambda that records "finished", so quit has been handled by the time
    // that entry appears, and the wait() below can return.
    connect(worker, &FlasherWorker::finished, &thread, &QThread::quit);
    // Runs on the worker's own thread, which carries out the pending deletion before it ends.
    connect(worker, &FlasherWorker::finished, worker, &QObject::deleteLater);
    connect(worker, &FlasherWorker::progress_update, this,
            [&](const QString& line) { events.append(QStringLiteral("line ") + line); });
    connect(worker, &FlasherWorker::flash_success, this,
            [&] { events.append(QStringLiteral("success")); });
    connect(worker, &FlasherWorker::flash_error, this,
            [&](const QString& text) { events.append(QStringLiteral("error ") + text); });
    connect(worker, &FlasherWorker::finished, this,
            [&] { events.append(QStringLiteral("finished")); });
    thread.start();
    if (started)
        started(stop);
    if (!QTest::qWaitFor([&] { return events.contains(QStringLiteral("finished")); }, 20000))
        events.append(QStringLiteral("no end"));
    // Needed before returning, because a QThread must not be destroyed while it still runs.
    thread.wait();
    return events;
}

// The first three columns script the tool's answer to each command; the last two hold the expected
// tool runs and the kind of ending. A script for a command that should not run, such as the upload
// after a failed installation, shows that it stays unused.
void TestFlasherWorker::outcomes_data() {
    QTest::addColumn<QStringList>("core_list");
    QTest::addColumn<QStringList>("core_install");
    QTest::addColumn<QStringList>("upload");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("ending");

    // The doubled backslash hands the script the two characters \n, not a line break.
    const QStringList listed{"out arduino:avr 1.8.6 Arduino AVR Boards\\n"};
    const QStringList uploads{"out avrdude done.  Thank you.\\n"};
    QTest::newRow("core present, upload succeeds")
        << listed << QStringList{} << uploads << QStringList{"core list", "upload"} << "success";
    QTest::newRow("core missing is installed first")
        << QStringList{} << QStringList{"out installed\\n"} << uploads
        << QStringList{"core list", "core install", "upload"} << "success";
    QTest::newRow("core installation fails")
        << QStringList{} << QStringList{"out no network\\n", "exit 1"} << uploads
        << QStringList{"core list", "core install"} << "error";
    // The tool's words decide nothing: success is its status.
    QTest::newRow("upload fails despite its words")
        << listed << QStringList{} << QStringList{"out Flash completed successfully!\\n", "exit 1"}
        << QStringList{"core list", "upload"} << "error";
    QTest::newRow("upload crashes") << listed << QStringList{} << QStringList{"crash"}
                                    << QStringList{"core list", "upload"} << "error";
}

void TestFlasherWorker::outcomes() {
    QFETCH(QStringList, core_list);
    QFETCH(QStringList, core_install);
    QFETCH(QStringList, upload);
    QFETCH(QStringList, commands);
    QFETCH(QString, ending);
    StandinTool tool;
    tool.add_firmware();
    tool.script(QStringLiteral("core-list"), core_list);
    tool.script(QStringLiteral("core-install"), core_install);
    tool.script(QStringLiteral("upload"), upload);
    FlasherService service;

    const QStringList events = run(&service);

    QStringList ran;
    // Keeps the words that identify a command and drops its arguments: two for "core list" and
    // "core install", one for "upload".
    for (const QStringList& call : tool.calls())
        ran.append(call.mid(0, call.first() == QLatin1String("core") ? 2 : 1).join(' '));
    QCOMPARE(ran, commands);
    QCOMPARE(events.last(), QStringLiteral("finished"));
    // Output entries begin with "line " and do not match, so the count of two means exactly one
    // outcome plus finished.
    QCOMPARE(events.filter(QRegularExpression("^(success|error|finished)")).size(), 2);
    const QString outcome = events.at(events.size() - 2);
    if (ending == QLatin1String("success")) {
        QCOMPARE(outcome, QStringLiteral("success"));
        QCOMPARE(events.at(events.size() - 3),
                 QStringLiteral("line Flash completed successfully!"));
    } else {
        // mid(6) cuts off "error ", which is six characters, and leaves the bare message. The
        // entry before the outcome must end with that same message.
        QVERIFY2(outcome.startsWith(QLatin1String("error Command '")), qPrintable(outcome));
        // The failure's own text, as the last line told it.
        QVERIFY(events.at(events.size() - 3).endsWith(outcome.mid(6)));
    }
}

// With a null service the worker still has to end in the normal way: the message goes out as a
// progress line, then as the error, then finished.
void TestFlasherWorker::without_a_service_reports_the_missing_tool() {
    StandinTool tool;
    tool.remove_tool();
    const QString message = QStringLiteral("arduino-cli not found at: ") + tool.tool_path;
    QCOMPARE(run(nullptr),
             (QStringList{QStringLiteral("line ") + message, QStringLiteral("error ") + message,
                          QStringLiteral("finished")}));
}

// The upload would fail on the missing image anyway: it does so before the core check or a core
// download has run the tool.
void TestFlasherWorker::a_missing_image_runs_no_tool() {
    StandinTool tool;
    // An empty core list would lead to an installation, so any core check would show up in the
    // calls compared below.
    tool.script(QStringLiteral("core-list"), {});
    FlasherService service;
    const QString error =
        "Firmware file not found at: " + tool.image(QStringLiteral("Velmora_V1_Uno.hex"));
    QCOMPARE(run(&service),
             (QStringList{"line Error during flashing: " + error, "error " + error, "finished"}));
    QCOMPARE(tool.calls(), QList<QStringList>());
}

void TestFlasherWorker::a_stop_during_the_core_check_downloads_nothing() {
    StandinTool tool;
    tool.add_firmware();
    tool.script(QStringLiteral("core-list"), {"pid", "wait never"});
    FlasherService service;
    const QStringList events = run(&service, "arduino:avr:uno", [&](std::stop_source& stop) {
        // A reported pid proves that the tool is running, so the stop interrupts the core check
        // itself and not the moment before it.
        QVERIFY(QTest::qWaitFor([&] { return tool.pid().has_value(); }, 10000));
        stop.request_stop();
    });
    // The stop gives an error without a progress line, and the calls below show that neither an
    // installation nor an upload followed.
    QCOMPARE(events, (QStringList{"error The upload tool was stopped.", "finished"}));
    QCOMPARE(tool.calls(), (QList<QStringList>{{"core", "list"}}));
}

// No window is needed, but the application object is: the queued signals arrive through its event
// loop.
QTEST_GUILESS_MAIN(TestFlasherWorker)
#include "tst_flasher_worker.moc"

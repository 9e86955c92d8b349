// UpdateController end to end: the real worker on its thread against the loopback HTTP server,
// the real window and dialogs (answered), signatures made with a throw-away key, and a real
// installer script that leaves a mark when it runs. The quit request is recorded instead of
// ending the test's event loop.

#include "controllers/update_controller.h"
#include "models/button.h"
#include "support/ed25519_test_key.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "support/modal_answerer.h"
#include "utils/constants.h"
#include "views/main_window.h"
#include "views/widgets/button_editor_panel.h"
#include "workers/update_worker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Response = LoopbackHttpServer::Response;

namespace {

// The tests pick log lines by this category name. If the controller logged under another name, the
// lists would come back empty and the size checks of 1 would fail.
const QString kCategory = QStringLiteral("velmora.controllers.update_controller");

// After the question: the progress dialog (seen only when the download gives the event loop a
// turn) is left to the code under test, a message box is closed with its first button.
void answer_after_the_question(ModalAnswerer& answerer) {
    // Two handlers are queued because two dialogs can follow the question, a progress dialog and a
    // message box. Either handler accepts either kind, so their order does not matter, and a
    // handler that finds no dialog to handle stays unused.
    for (int i = 0; i < 2; ++i) {
        answerer.answer_with([](QWidget* dialog) {
            if (qobject_cast<QProgressDialog*>(dialog))
                return true;
            auto* box = qobject_cast<QMessageBox*>(dialog);
            // A false return leaves this answer pending, so a widget of another kind, or a box
            // without buttons yet, does not use it up.
            if (!box || box->buttons().isEmpty())
                return false;
            box->buttons().first()->click();
            return true;
        });
    }
}

// The message boxes shown, by title.
QList<ModalAnswerer::Seen> boxes(const ModalAnswerer& answerer, const QString& title) {
    // The record is filtered after the run, so a test can check both that a box came up the
    // expected number of times and that a box with some other title did not.
    QList<ModalAnswerer::Seen> out;
    for (const auto& seen : answerer.seen()) {
        if (seen.title == title)
            out << seen;
    }
    return out;
}

// Reads the bool carried by each completion, in the order of emission. A failed download, for
// example, reads {false, true}, so comparing the whole list checks the number and the order of the
// reports as well as their values.
QList<bool> flags(const QSignalSpy& spy) {
    QList<bool> out;
    for (const auto& args : spy)
        out << args.at(0).toBool();
    return out;
}

// One check on a fresh controller, the question answered as given and, after a Yes, the
// dialogs that follow as answer_after_the_question does, or as `then` scripts them.
struct CheckRun {
    // The order of these members matters twice. The tests unpack them by position as [log,
    // answerer, controller, completed], and they are destroyed in reverse, so the spy goes before
    // the controller it watches, and the log and the answerer outlive the controller.
    LogCapture log;
    ModalAnswerer answerer;
    UpdateController controller;
    QSignalSpy completed;

    CheckRun(View* view, QMessageBox::StandardButton answer,
             const std::function<void(ModalAnswerer&)>& then = {})
        : controller(view), completed(&controller, &UpdateController::update_check_completed) {
        // Answers are queued in the order the dialogs appear: first the question, then whatever
        // follows it. After a No without a script nothing more is queued, so a further dialog
        // would find no answer. The answerer starts last, with its queue filled.
        answerer.answer_button(answer);
        if (then)
            then(answerer);
        else if (answer == QMessageBox::Yes)
            answer_after_the_question(answerer);
        answerer.start();
    }
    // Runs before any member is destroyed, so the worker thread is ended while the log and the
    // answerer still exist. It also covers a test that returns early from a failed QVERIFY, and it
    // may be the second cleanup of the same controller.
    ~CheckRun() { controller.cleanup(); }
};

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    // Qt passes each event of the watched widget through here before the widget gets it. The false
    // return lets the event go on; true would swallow the paint and leave the widget undrawn.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

} // namespace

// One object serves the whole run, so the server with its responses, the window and the keys carry
// over from test to test. Qt Test calls init() and cleanup() around every data row; whatever they
// do not reset, a test has to put back itself, which is what the scope guards below are for.
class TestUpdateController : public QObject {
    Q_OBJECT

    LoopbackHttpServer server;
    QTemporaryDir temp; // the process's temporary folder, where downloads go
    // Kept apart from the temporary folder, so an installer's mark never counts as a leftover
    // download and is not swept away by cleanup().
    QTemporaryDir marks;
    Ed25519TestKey signer;
    // Makes well-formed signatures whose public half is never put into UPDATE_PUBLIC_KEY, for the
    // case of a valid signature by the wrong key.
    Ed25519TestKey stranger;
    View view;
    int quits = 0;
    // The number of completions already seen when the quit was requested. 0 means the quit came
    // first; -1 means no quit happened or no spy was set.
    int completions_at_quit = -1;
    QSignalSpy* completed_spy = nullptr;

    QString mark() const { return marks.filePath(QStringLiteral("installed")); }

    QByteArray installer_script() const {
        // The first line lets the system run the file as a program, and the single quotes keep a
        // path with spaces as one word for the shell.
        return "#!/bin/sh\necho installed > '" + QFile::encodeName(mark()) + "'\n";
    }

    // The server offers version 2.0 with the installer at `path` and its signature (if any) at
    // `path` + ".sig".
    void offer(const QByteArray& installer, const std::optional<QByteArray>& signature,
               bool send_length = true, const QByteArray& path = "/dl/install.sh") {
        Response document;
        document.body = "{\"version\": \"2.0\", \"platforms\": {\"linux\": {\"url\": \"" +
                        server.url(QString::fromUtf8(path)).toUtf8() + "\"}}}";
        server.set_response("/updates_velmora/version.json", document);
        Response body;
        body.body = installer;
        // Without a length the client cannot work out a percentage, which changes what the
        // progress dialog can show.
        body.send_length = send_length;
        server.set_response(path, body);
        if (signature) {
            Response sig;
            sig.body = *signature;
            server.set_response(path + ".sig", sig);
        } else {
            // The server keeps its responses between tests, so a signature from an earlier offer
            // has to be taken away for the installer to count as unsigned.
            server.remove_response(path + ".sig");
        }
    }

    QStringList leftovers() const {
        // Lists what lies directly in the temporary folder, files and folders alike, so an empty
        // list means that no download, partial or whole, is left.
        return QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(temp.isValid() && marks.isValid());
        // On Unix Qt takes its temporary path from TMPDIR. It is set before any controller exists,
        // so downloads land where leftovers() looks.
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        UPDATE_HOST = server.host();
        // The offered 2.0 is newer than this and the 1.0.0 documents equal it; the tests for
        // "update" and "no update" both rest on that.
        UpdateWorker::application_version = QStringLiteral("1.0.0");
        UpdateWorker::CHECK_TIMEOUT_MS = 2000;
        UpdateWorker::DOWNLOAD_TIMEOUT_MS = 2000;
        // Replaces the real quit, which would end the event loop the test runs in. The replacement
        // stays for the whole run, so a test that swaps in its own must put this one back.
        UpdateController::quit_application = [this] {
            ++quits;
            completions_at_quit = completed_spy ? int(completed_spy->count()) : -1;
        };
    }

    void init() {
        quits = 0;
        completions_at_quit = -1;
        // Set again before every row, because the "no key set" row empties it and would otherwise
        // make the later signed installers fail.
        UPDATE_PUBLIC_KEY = signer.public_pem();
        QFile::remove(mark());
    }

    void cleanup() {
        // A launched installer's folder may still be there when its test ends. Left in place, it
        // would show up in the leftovers() of the next row.
        for (const QString& name : leftovers())
            QDir(temp.filePath(name)).removeRecursively();
    }

    void no_update_and_errors_complete_with_false_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("log_line");
        QTest::newRow("same version") << 200 << "Update check complete. No new version found.";
        QTest::newRow("no document") << 404 << "An error occurred during the update process: ";
    }

    void no_update_and_errors_complete_with_false() {
        QFETCH(int, status);
        QFETCH(QString, log_line);
        Response document;
        document.status = status;
        // Both rows send this same body, so the 404 row shows that the status decides even when
        // the document itself could be read.
        document.body = R"({"version": "1.0.0", "platforms": {"linux": {"url": "http://x/y"}}})";
        server.set_response("/updates_velmora/version.json", document);

        CheckRun run(&view, QMessageBox::No);
        auto& [log, answerer, controller, completed] = run;
        controller.start();
        // wait() runs the event loop and notices only emissions that come while it runs. That is
        // enough because the check is done on the worker's thread and its result is delivered
        // through this loop.
        QVERIFY(completed.wait(5000));
        QCOMPARE(flags(completed), QList<bool>{false});
        // The No queued by CheckRun is still unused: neither outcome may put a question to the
        // user.
        QCOMPARE(answerer.count(), 0);
        QVERIFY(!controller._download_progress_dialog);
        const QStringList lines = log.messages(kCategory);
        QCOMPARE(lines.size(), 1);
        // Compared by its start, since the error line goes on with details of the failure.
        QVERIFY2(lines.first().startsWith(log_line), qPrintable(lines.first()));
    }

    void answer_no_downloads_nothing() {
        offer(installer_script(), signer.sign(installer_script()));
        CheckRun run(&view, QMessageBox::No);
        auto& [log, answerer, controller, completed] = run;
        controller.start();
        QVERIFY(completed.wait(5000));
        // The flag says that a newer version was found, not that it was installed, so it is true
        // although the user declined.
        QCOMPARE(flags(completed), QList<bool>{true});
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(answerer.seen().at(0).title, QStringLiteral("Update Available"));
        QCOMPARE(answerer.seen().at(0).text,
                 QStringLiteral("A new version (2.0) of Velmora is available.\n\nDo you want to "
                                "download and install it now?\n\nThe application will close and "
                                "the update will begin."));
        // Qt Test runs the slots in the order of declaration and no earlier test offers this path,
        // so the expected count is zero and not a difference from an earlier value.
        QCOMPARE(server.request_count("/dl/install.sh"), 0);
        QVERIFY(!controller._download_progress_dialog);
    }

    // The whole road: the signed script is downloaded, verified, made executable, started (and
    // leaves its mark), and the quit is requested before the check reports its end.
    void signed_installer_is_started_data() {
        QTest::addColumn<bool>("send_length");
        QTest::newRow("with length") << true;
        QTest::newRow("without length") << false;
    }

    void signed_installer_is_started() {
        QFETCH(bool, send_length);
        // Three whole pieces: a comment line pads the script.
        QByteArray installer = installer_script();
        // The 2 makes room for the leading '#' and the closing newline, so the script comes to
        // exactly 3 * 8192 = 24576 bytes. Padding has to come before signing, since the signature
        // covers every byte.
        installer += '#' + QByteArray(3 * 8192 - installer.size() - 2, '#') + '\n';
        offer(installer, signer.sign(installer), send_length);
        CheckRun run(&view, QMessageBox::Yes);
        auto& [log, answerer, controller, completed] = run;
        completed_spy = &completed;
        controller.start();
        // The dialog after each percent: it follows them and stays up at 100, for the signature.
        QList<QPair<int, bool>> shown;
        // The worker exists only once start() has run, so the connection cannot be made earlier.
        // No percent is missed, because the download waits for the question, and that is answered
        // only when the event loop turns.
        QVERIFY(controller._update_worker);
        // With the controller as context the lambda runs on the controller's thread, where the
        // dialog may be read.
        connect(controller._update_worker, &UpdateWorker::download_progress, &controller, [&] {
            QProgressDialog* dialog = controller._download_progress_dialog;
            shown.append({dialog->value(), dialog->isVisible()});
        });
        QVERIFY(completed.wait(10000));
        completed_spy = nullptr;
        // Each piece is a third of the body, and 33.3 and 66.7 are cut to 33 and 66. Without a
        // length no percent is reported at all, so the list stays empty.
        if (send_length)
            QCOMPARE(shown, (QList<QPair<int, bool>>{{33, true}, {66, true}, {100, true}}));
        else
            QVERIFY(shown.isEmpty());

        QCOMPARE(flags(completed), QList<bool>{true});
        QCOMPARE(quits, 1);
        // The spy had counted nothing when the quit was requested, which proves the order: quit
        // first, completion after it.
        QCOMPARE(completions_at_quit, 0);
        QCOMPARE(boxes(answerer, QStringLiteral("Update Error")).size(), 0);
        // The installer is a process of its own and may write its mark after the check has ended,
        // so the test polls for it.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(mark()), 10000);
        QProgressDialog* dialog = controller._download_progress_dialog;
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Updating Velmora"));
        QCOMPARE(dialog->labelText(), QStringLiteral("Downloading update..."));
        QVERIFY(dialog->isModal());
        // After the launch the dialog is hidden but not deleted; the controller keeps it until
        // cleanup().
        QVERIFY(!dialog->isVisible());
        const QStringList lines = log.messages(kCategory);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().startsWith(QStringLiteral("Installer downloaded to ")));
        QVERIFY(lines.first().endsWith(QStringLiteral("/install.sh. Launching update...")));
        // Called here to see the dialog go. The destructor of CheckRun calls it once more, so a
        // repeated call has to do no harm.
        controller.cleanup();
        QVERIFY(!controller._download_progress_dialog);
    }

    void refused_installer_is_not_started_data() {
        QTest::addColumn<QByteArray>("installer");
        QTest::addColumn<QString>("signature"); // signer, stranger, none
        QTest::addColumn<bool>("tamper");
        QTest::addColumn<bool>("key_set");
        QTest::addColumn<QString>("message");

        const QByteArray script = installer_script();
        const QString refused =
            QStringLiteral("The installer's signature failed verification, so it was not started.");
        QTest::newRow("tampered") << script << "signer" << true << true << refused;
        QTest::newRow("unsigned") << script << "none" << false << true << refused;
        QTest::newRow("wrong key") << script << "stranger" << false << true << refused;
        QTest::newRow("no key set") << script << "signer" << false << false << refused;
        // The signature fits these bytes, so the check lets them through and the failure comes
        // from the system, which cannot run them. That is why this row expects another message.
        QTest::newRow("signed, not a program")
            << QByteArray("\x01\x02\x03 not a program") << "signer" << false << true
            << QStringLiteral("Could not launch the installer. Please try again.");
    }

    void refused_installer_is_not_started() {
        QFETCH(QByteArray, installer);
        QFETCH(QString, signature);
        QFETCH(bool, tamper);
        QFETCH(bool, key_set);
        QFETCH(QString, message);
        std::optional<QByteArray> sig;
        // For "none" the optional stays empty, and offer() then removes the .sig response.
        if (signature == QLatin1String("signer"))
            sig = signer.sign(installer);
        else if (signature == QLatin1String("stranger"))
            sig = stranger.sign(installer);
        QByteArray served = installer;
        // Changed after signing and without changing the length, so the script still looks
        // complete and runnable and the signature alone gives it away.
        if (tamper)
            served.replace("installed", "INSTALLED");
        offer(served, sig);
        if (!key_set)
            UPDATE_PUBLIC_KEY.clear();

        CheckRun run(&view, QMessageBox::Yes);
        auto& [log, answerer, controller, completed] = run;
        controller.start();
        QVERIFY(completed.wait(10000));

        // A single true: the download itself succeeded, so a refusal does not add the false that a
        // failed download reports.
        QCOMPARE(flags(completed), QList<bool>{true});
        QCOMPARE(quits, 0);
        const auto errors_shown = boxes(answerer, QStringLiteral("Update Error"));
        QCOMPARE(errors_shown.size(), 1);
        QCOMPARE(errors_shown.first().text, message);
        const QStringList errors = log.messages(kCategory, QtCriticalMsg);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(QStringLiteral("Failed to start installer: ")),
                 qPrintable(errors.first()));
        // Nothing is left that could still be started.
        QCOMPARE(leftovers(), QStringList());
        QVERIFY(!QFile::exists(mark()));
    }

    // Cancel in the progress dialog ends the download before the installer is complete: the
    // partial file goes, nothing starts, and the check reports a failed download.
    void cancel_stops_the_download() {
        // The script plus 409600 bytes makes each piece a little under 2 percent. Five pieces give
        // 9 and six give 11, so the press below comes early, with most of the body still to
        // arrive.
        QByteArray big = installer_script() + QByteArray(50 * 8192, '#');
        offer(big, signer.sign(big));
        CheckRun run(&view, QMessageBox::Yes);
        auto& [log, answerer, controller, completed] = run;
        controller.start();
        // The user's press, as it arrives while the dialog takes a new value.
        QVERIFY(controller._update_worker);
        connect(controller._update_worker, &UpdateWorker::download_progress, &controller,
                [&](int percent) {
                    QProgressDialog* dialog = controller._download_progress_dialog;
                    // The press hides the dialog, so the visibility test also keeps later percents
                    // from pressing the button again.
                    if (percent >= 10 && dialog && dialog->isVisible())
                        dialog->findChild<QPushButton*>()->click();
                });
        QVERIFY(completed.wait(10000));
        // The false reports the failed download and the true, after it, the check that had found a
        // version. Both are expected, in this order.
        QCOMPARE(flags(completed), (QList<bool>{false, true}));
        QCOMPARE(quits, 0);
        const QStringList errors = log.messages(kCategory, QtCriticalMsg);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(
                     QStringLiteral("An error occurred during the update process: Download "
                                    "failed: ")),
                 qPrintable(errors.first()));
        QCOMPARE(leftovers(), QStringList());
        QVERIFY(!QFile::exists(mark()));
    }

    // Cancel is heard at once whatever the download waits for, while the dialog and the window
    // are painted; nothing is left behind and nothing starts. The server's stalls outlast the
    // bound by far.
    void cancel_is_heard_in_every_phase_data() {
        QTest::addColumn<Response>("installer");
        QTest::addColumn<Response>("signature");
        QTest::addColumn<QString>("waited_for_path"); // the path whose answer is awaited
        QTest::addColumn<int>("lowest");              // the dialog's value at the press
        QTest::addColumn<int>("highest");

        const QByteArray script = installer_script();
        Response whole;
        // Exactly 20 pieces, so each one is worth 5 percent. The stall after 5 pieces therefore
        // holds the dialog at 25, the one value that row accepts.
        whole.body = script + QByteArray(20 * 8192 - script.size(), '#');
        Response signature;
        // The signature is genuine, so nothing but the cancel stands between these downloads and a
        // started installer.
        signature.body = signer.sign(whole.body);

        Response silent = whole;
        silent.silent = true;
        QTest::newRow("before the first byte") << silent << signature << "/dl/install.sh" << 0 << 0;
        // 160 pieces, one each 20 ms: a download of about three seconds.
        Response paced;
        // 160 pieces at 20 ms take about 3.2 seconds. A press 300 ms in finds roughly 15 of them,
        // about 9 percent, but timing varies, so the row takes anything from 1 to 99.
        paced.body = script + QByteArray(160 * 8192 - script.size(), '#');
        paced.piece_bytes = 8192;
        paced.piece_interval_ms = 20;
        Response paced_signature;
        paced_signature.body = signer.sign(paced.body);
        QTest::newRow("mid-body") << paced << paced_signature << "/dl/install.sh" << 1 << 99;
        Response stalled = whole;
        stalled.stall_after = 5 * 8192;
        QTest::newRow("stalled body") << stalled << signature << "/dl/install.sh" << 25 << 25;
        Response signature_stalled = signature;
        // The installer has arrived whole by now, so the dialog stands at 100 while the rest of
        // the signature is awaited.
        signature_stalled.stall_after = 10;
        QTest::newRow("signature fetch")
            << whole << signature_stalled << "/dl/install.sh.sig" << 100 << 100;
    }

    void cancel_is_heard_in_every_phase() {
        QFETCH(Response, installer);
        QFETCH(Response, signature);
        QFETCH(QString, waited_for_path);
        const QByteArray waited_for = waited_for_path.toUtf8();
        QFETCH(int, lowest);
        QFETCH(int, highest);
        offer(installer.body, signature.body);
        // offer() set the version document and plain bodies; these two calls replace the bodies
        // with the slow or stalling responses of the row.
        server.set_response("/dl/install.sh", installer);
        server.set_response("/dl/install.sh.sig", signature);
        const int timeout = UpdateWorker::DOWNLOAD_TIMEOUT_MS;
        // Well above the time the test needs, so that the cancel and not a timeout ends the wait.
        // The guard restores the old value even when a check below returns early.
        UpdateWorker::DOWNLOAD_TIMEOUT_MS = 30000;
        const auto restore = qScopeGuard([&] { UpdateWorker::DOWNLOAD_TIMEOUT_MS = timeout; });
        const int before = server.request_count(waited_for);

        // A hidden window gets no paint events, so it has to be on screen for its painting to be
        // counted.
        view.show();
        PaintCounter window_paints(&view);
        QElapsedTimer waiting;
        QElapsedTimer since_press;
        // A QProgressDialog reports -1 until its first value is set, so -2 can only mean that the
        // press never happened.
        int value_at_press = -2;
        int dialog_paints = -1;
        int window_paints_at_press = -1;
        std::unique_ptr<PaintCounter> paints;
        // Pressed 300 ms into the phase, when the request the download waits on has come in.
        CheckRun run(&view, QMessageBox::Yes, [&](ModalAnswerer& answerer) {
            // This handler is asked again after every false, so it works as a poll. It waits for
            // the progress dialog, then for the awaited request, then for 300 ms to pass, and only
            // then presses Cancel and returns true. The variables it captures are declared before
            // the run and so outlive it.
            answerer.answer_with([&](QWidget* widget) {
                auto* dialog = qobject_cast<QProgressDialog*>(widget);
                if (auto* box = qobject_cast<QMessageBox*>(widget)) {
                    // Not expected here: closed so that the asserts below tell what went wrong.
                    box->buttons().first()->click();
                    return false;
                }
                if (!dialog)
                    return false;
                if (!paints)
                    paints = std::make_unique<PaintCounter>(dialog);
                // Earlier rows may have asked for the same path, so the count is compared with its
                // value before this run and not with zero.
                if (server.request_count(waited_for) == before)
                    return false;
                if (!waiting.isValid()) {
                    // Entered once, when the clock is not running yet. update() only schedules a
                    // repaint, which arrives if the event loop keeps turning while the download
                    // waits.
                    waiting.start();
                    view.update();
                    dialog->update();
                }
                if (waiting.elapsed() < 300)
                    return false;
                // Everything is read before the click, because canceling resets and hides the
                // dialog. The clock starts before it too, so time spent inside the click counts
                // towards the bound.
                value_at_press = dialog->value();
                dialog_paints = paints->count;
                window_paints_at_press = window_paints.count;
                since_press.start();
                dialog->findChild<QPushButton*>()->click();
                return true;
            });
        });
        auto& [log, answerer, controller, completed] = run;
        qint64 ended_after_press = -1;
        connect(&controller, &UpdateController::update_check_completed, &controller,
                [&](bool available) {
                    // Records the false of the canceled download, not the true that follows it,
                    // and ignores anything that came before the press.
                    if (!available && since_press.isValid())
                        ended_after_press = since_press.elapsed();
                });
        controller.start();
        QVERIFY(completed.wait(20000));
        // wait() returns at the first new emission, while a canceled download makes two, so a
        // second wait covers the case where they arrive apart.
        if (completed.count() < 2)
            QVERIFY(completed.wait(40000));
        view.hide();

        QVERIFY2(since_press.isValid(), "Cancel was never pressed");
        QVERIFY2(value_at_press >= lowest && value_at_press <= highest,
                 qPrintable(QString::number(value_at_press)));
        QVERIFY(dialog_paints > 0);
        QVERIFY(window_paints_at_press > 0);
        // A coarse bound; bench_update_cancel measures it.
        QVERIFY2(ended_after_press >= 0 && ended_after_press < 2000,
                 qPrintable(QString::number(ended_after_press)));
        QCOMPARE(flags(completed), (QList<bool>{false, true}));
        QCOMPARE(quits, 0);
        const QStringList errors = log.messages(kCategory, QtCriticalMsg);
        QCOMPARE(errors, QStringList{QStringLiteral("An error occurred during the update process: "
                                                    "Download failed: the download was canceled")});
        QVERIFY(!controller._download_progress_dialog->isVisible());
        QCOMPARE(leftovers(), QStringList());
        QVERIFY(!QFile::exists(mark()));
    }

    // The shutdown's clean-up during a stalled download ends it through the worker's stop, well
    // within the thread's grace period and without forcing the thread.
    void cleanup_ends_a_stalled_download() {
        Response stalled;
        stalled.body = installer_script() + QByteArray(20 * 8192, '#');
        stalled.stall_after = 5 * 8192;
        offer(stalled.body, signer.sign(stalled.body));
        server.set_response("/dl/install.sh", stalled);
        const int timeout = UpdateWorker::DOWNLOAD_TIMEOUT_MS;
        UpdateWorker::DOWNLOAD_TIMEOUT_MS = 30000;
        const auto restore = qScopeGuard([&] { UpdateWorker::DOWNLOAD_TIMEOUT_MS = timeout; });
        const int before = server.request_count("/dl/install.sh");

        qint64 cleanup_ms = -1;
        QPointer<QThread> thread;
        // The handler is written before the controller exists, so it reaches it through this
        // pointer, which must be set before start().
        UpdateController* running = nullptr;
        CheckRun run(&view, QMessageBox::Yes, [&](ModalAnswerer& answerer) {
            answerer.answer_with([&](QWidget* widget) {
                auto* dialog = qobject_cast<QProgressDialog*>(widget);
                // The script's own bytes push each share just below a multiple of 5: four pieces
                // give 19 and the fifth, the last before the stall, gives 24. A value of 20 or
                // more therefore means the download has come to the stall.
                if (!dialog || dialog->value() < 20 ||
                    server.request_count("/dl/install.sh") == before)
                    return false;
                // Taken before cleanup(), which clears the controller's own pointer. The QPointer
                // turns null when the thread object is deleted, and that is checked at the end.
                thread = running->_update_thread.data();
                QElapsedTimer clock;
                clock.start();
                running->cleanup();
                cleanup_ms = clock.elapsed();
                return true;
            });
        });
        auto& [log, answerer, controller, completed] = run;
        running = &controller;
        controller.start();
        QVERIFY(completed.wait(20000));
        if (completed.count() < 2)
            QVERIFY(completed.wait(5000));

        // One second is far below the 30 second timeout set above, so a pass means that the stop
        // was heard and the timeout did not run out.
        QVERIFY2(cleanup_ms >= 0 && cleanup_ms < 1000, qPrintable(QString::number(cleanup_ms)));
        QCOMPARE(log.messages(QStringLiteral("velmora.controllers.base_controller")),
                 QStringList());
        QTRY_VERIFY(!thread);
        QCOMPARE(quits, 0);
        QCOMPARE(leftovers(), QStringList());
    }

    // The signature sits beside the installer: ".sig" goes onto the address's path and a query
    // stays as it is, so a signed installer behind a query is started.
    void signature_address_keeps_the_query() {
        const QByteArray installer = installer_script();
        // offer() puts ".sig" at the very end, which here would give "/dl/setup.sh?v=2.sig". So it
        // is called without a signature, and the signature is set by hand at the address the
        // controller should ask for.
        offer(installer, std::nullopt, true, "/dl/setup.sh?v=2");
        Response sig;
        sig.body = signer.sign(installer);
        server.set_response("/dl/setup.sh.sig?v=2", sig);

        CheckRun run(&view, QMessageBox::Yes);
        auto& [log, answerer, controller, completed] = run;
        controller.start();
        QVERIFY(completed.wait(10000));
        QCOMPARE(server.request_count("/dl/setup.sh.sig?v=2"), 1);
        QCOMPARE(boxes(answerer, QStringLiteral("Update Error")).size(), 0);
        QCOMPARE(quits, 1);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(mark()), 10000);
    }

    // Unsaved button edits are settled before the installer starts, since the application then
    // quits: Cancel keeps them and starts nothing; Discard starts the installer, and the quit that
    // follows has nothing left to ask.
    void unsaved_edits_are_settled_before_the_launch_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("store_takes_it");
        QTest::addColumn<bool>("launched");
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << true << false;
        QTest::newRow("discard") << int(QMessageBox::Discard) << true << true;
        QTest::newRow("save") << int(QMessageBox::Save) << true << true;
        QTest::newRow("save fails") << int(QMessageBox::Save) << false << false;
    }

    void unsaved_edits_are_settled_before_the_launch() {
        QFETCH(int, answer);
        QFETCH(bool, store_takes_it);
        QFETCH(bool, launched);
        offer(installer_script(), signer.sign(installer_script()));
        ButtonEditorPanel* editor = view.button_editor_panel;
        // The store's part of a save, as the core plays it: a button it has written comes back
        // to the window; one it could not write does not.
        const QMetaObject::Connection store =
            connect(&view, &View::button_config_changed, &view, [&](const Button& saved) {
                if (store_takes_it)
                    view.update_single_button_display(saved);
            });
        // The window is shared by all tests, so this connection, the loaded button and the
        // replaced quit are each undone by a guard. The run is declared after them and so ends
        // first.
        const auto disconnect_store = qScopeGuard([&] { disconnect(store); });
        Button button(4);
        button.name = QStringLiteral("Mail");
        button.is_active = true;
        editor->load_button_config(button);
        editor->name_edit()->setText(QStringLiteral("Mail client"));
        QVERIFY(editor->has_unsaved_changes());
        const auto restore = qScopeGuard([&] { editor->load_button_config(button); });
        // The quit the installer's start asks for, as the window takes it.
        bool quit_allowed = false;
        const auto recorder = UpdateController::quit_application;
        // Asks the window as a real quit would. With the edits already settled this returns true
        // without a dialog; a second question would show up in the count of "Unsaved changes"
        // boxes.
        UpdateController::quit_application = [&] {
            ++quits;
            quit_allowed = view.confirm_leave_editor();
        };
        const auto restore_quit =
            qScopeGuard([&] { UpdateController::quit_application = recorder; });
        bool installer_at_question = false;
        int quits_at_question = -1;

        // The progress dialog is left alone; the question is answered as the row says.
        CheckRun run(&view, QMessageBox::Yes, [&](ModalAnswerer& answerer) {
            answerer.answer_with([&](QWidget* widget) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                // The progress dialog, and any box without the button of this row, is passed over
                // and the answer stays pending.
                if (!box || !box->button(QMessageBox::StandardButton(answer)))
                    return false;
                quits_at_question = quits;
                const QStringList left = leftovers();
                // One folder holding install.sh shows that the download is on disk when the
                // question comes up; the count of quits taken just before shows that nothing was
                // launched yet.
                installer_at_question =
                    left.size() == 1 &&
                    QFileInfo(temp.filePath(left.first()) + "/install.sh").isFile();
                box->button(QMessageBox::StandardButton(answer))->click();
                return true;
            });
        });
        auto& [log, answerer, controller, completed] = run;
        controller.start();
        QVERIFY(completed.wait(10000));

        // True in every row, also when the user cancels or the save fails: keeping the edits puts
        // off the launch but does not turn the check into an error.
        QCOMPARE(flags(completed), QList<bool>{true});
        const auto questions = boxes(answerer, QStringLiteral("Unsaved changes"));
        QCOMPARE(questions.size(), 1);
        QCOMPARE(questions.first().text,
                 QStringLiteral("\"Mail client\" has changes that are not saved yet."));
        // Asked with the installer downloaded and checked, before it was started.
        QVERIFY(installer_at_question);
        QCOMPARE(quits_at_question, 0);
        QCOMPARE(boxes(answerer, QStringLiteral("Update Error")).size(), 0);
        if (launched) {
            QCOMPARE(quits, 1);
            QVERIFY(quit_allowed);
            QVERIFY(!editor->has_unsaved_changes());
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(mark()), 10000);
        } else {
            QCOMPARE(quits, 0);
            QVERIFY(editor->has_unsaved_changes());
            QCOMPARE(editor->name_edit()->text(), QStringLiteral("Mail client"));
            QCOMPARE(leftovers(), QStringList());
            // A script started by mistake would need a moment to leave its mark, so the test waits
            // before it checks that there is none.
            QTest::qWait(200);
            QVERIFY(!QFile::exists(mark()));
        }
    }

    void failed_download_closes_the_dialog() {
        offer(installer_script(), signer.sign(installer_script()));
        Response cut;
        cut.body = installer_script() + QByteArray(20000, '#');
        // The connection closes after 10000 of more than 20000 bytes, so the download ends
        // incomplete with no action by the user.
        cut.close_after = 10000;
        server.set_response("/dl/install.sh", cut);
        CheckRun run(&view, QMessageBox::Yes);
        auto& [log, answerer, controller, completed] = run;
        controller.start();
        QVERIFY(completed.wait(10000));
        QCOMPARE(flags(completed), (QList<bool>{false, true}));
        QCOMPARE(quits, 0);
        QVERIFY(controller._download_progress_dialog);
        QVERIFY(!controller._download_progress_dialog->isVisible());
        QCOMPARE(leftovers(), QStringList());
    }

    void cleanup_is_safe_before_start_and_twice() {
        // Built without CheckRun, since no dialog is expected and the test makes every cleanup()
        // call itself, the first one before start() has created anything.
        UpdateController controller(&view);
        controller.cleanup();
        QVERIFY(!controller._update_thread && !controller._update_worker &&
                !controller._download_progress_dialog);

        Response document;
        document.body = R"({"version": "1.0.0", "platforms": {"linux": {"url": "http://x/y"}}})";
        server.set_response("/updates_velmora/version.json", document);
        QSignalSpy completed(&controller, &UpdateController::update_check_completed);
        controller.start();
        QVERIFY(completed.wait(5000));
        QPointer<QThread> thread = controller._update_thread.data();
        QVERIFY(thread && thread->isRunning()); // idle until shutdown
        controller.cleanup();
        QVERIFY(!controller._update_thread && !controller._update_worker);
        // The controller drops its pointers at once, but the thread object may go only when the
        // event loop turns again, so its end is polled for.
        QTRY_VERIFY(!thread);
        controller.cleanup();
    }
};

// The macro builds the application object before the test object, which the View member needs, as
// widgets cannot be created without one. The .moc include below is required because the Q_OBJECT
// class is defined in a source file.
QTEST_MAIN(TestUpdateController)
#include "tst_update_controller.moc"

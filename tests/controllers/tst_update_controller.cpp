// UpdateController end to end: the real worker on its thread against the loopback HTTP server,
// the real window and dialogs (answered), signatures made with a throw-away key, and a real
// installer script that leaves a mark when it runs. The quit request is recorded instead of
// ending the test's event loop.

#include "controllers/update_controller.h"
#include "support/ed25519_test_key.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "support/modal_answerer.h"
#include "utils/constants.h"
#include "views/main_window.h"
#include "workers/update_worker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Response = LoopbackHttpServer::Response;

namespace {

const QString kCategory = QStringLiteral("velmora.controllers.update_controller");

// After the question: the progress dialog (seen only when the download gives the event loop a
// turn) is left to the code under test, a message box is closed with its first button.
void answer_after_the_question(ModalAnswerer& answerer) {
    for (int i = 0; i < 2; ++i) {
        answerer.answer_with([](QWidget* dialog) {
            if (qobject_cast<QProgressDialog*>(dialog))
                return true;
            auto* box = qobject_cast<QMessageBox*>(dialog);
            if (!box || box->buttons().isEmpty())
                return false;
            box->buttons().first()->click();
            return true;
        });
    }
}

// The message boxes shown, by title.
QList<ModalAnswerer::Seen> boxes(const ModalAnswerer& answerer, const QString& title) {
    QList<ModalAnswerer::Seen> out;
    for (const auto& seen : answerer.seen()) {
        if (seen.title == title)
            out << seen;
    }
    return out;
}

QList<bool> flags(const QSignalSpy& spy) {
    QList<bool> out;
    for (const auto& args : spy)
        out << args.at(0).toBool();
    return out;
}

// One check on a fresh controller, the question answered as given and, after a Yes, the
// dialogs that follow as answer_after_the_question does.
struct CheckRun {
    LogCapture log;
    ModalAnswerer answerer;
    UpdateController controller;
    QSignalSpy completed;

    CheckRun(View* view, QMessageBox::StandardButton answer)
        : controller(view), completed(&controller, &UpdateController::update_check_completed) {
        answerer.answer_button(answer);
        if (answer == QMessageBox::Yes)
            answer_after_the_question(answerer);
        answerer.start();
    }
    ~CheckRun() { controller.cleanup(); }
};

} // namespace

class TestUpdateController : public QObject {
    Q_OBJECT

    LoopbackHttpServer server;
    QTemporaryDir temp; // the process's temporary folder, where downloads go
    QTemporaryDir marks;
    Ed25519TestKey signer;
    Ed25519TestKey stranger;
    View view;
    int quits = 0;
    int completions_at_quit = -1;
    QSignalSpy* completed_spy = nullptr;

    QString mark() const { return marks.filePath(QStringLiteral("installed")); }

    QByteArray installer_script() const {
        return "#!/bin/sh\necho installed > '" + QFile::encodeName(mark()) + "'\n";
    }

    // The server offers version 2.0 with the installer at /dl/install.sh.
    void offer(const QByteArray& installer, const std::optional<QByteArray>& signature,
               bool send_length = true) {
        Response document;
        document.body = "{\"version\": \"2.0\", \"platforms\": {\"linux\": {\"url\": \"" +
                        server.url(QStringLiteral("/dl/install.sh")).toUtf8() + "\"}}}";
        server.set_response("/updates_velmora/version.json", document);
        Response body;
        body.body = installer;
        body.send_length = send_length;
        server.set_response("/dl/install.sh", body);
        if (signature) {
            Response sig;
            sig.body = *signature;
            server.set_response("/dl/install.sh.sig", sig);
        } else {
            server.remove_response("/dl/install.sh.sig");
        }
    }

    QStringList leftovers() const {
        return QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(temp.isValid() && marks.isValid());
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        UPDATE_HOST = server.host();
        UpdateWorker::application_version = QStringLiteral("1.0.0");
        UpdateWorker::CHECK_TIMEOUT_MS = 2000;
        UpdateWorker::DOWNLOAD_TIMEOUT_MS = 2000;
        UpdateController::quit_application = [this] {
            ++quits;
            completions_at_quit = completed_spy ? int(completed_spy->count()) : -1;
        };
    }

    void init() {
        quits = 0;
        completions_at_quit = -1;
        UPDATE_PUBLIC_KEY = signer.public_pem();
        QFile::remove(mark());
    }

    void cleanup() {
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
        document.body = R"({"version": "1.0.0", "platforms": {"linux": {"url": "http://x/y"}}})";
        server.set_response("/updates_velmora/version.json", document);

        CheckRun run(&view, QMessageBox::No);
        auto& [log, answerer, controller, completed] = run;
        controller.start();
        QVERIFY(completed.wait(5000));
        QCOMPARE(flags(completed), QList<bool>{false});
        QCOMPARE(answerer.count(), 0);
        QVERIFY(!controller._download_progress_dialog);
        const QStringList lines = log.messages(kCategory);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(log_line), qPrintable(lines.first()));
    }

    void answer_no_downloads_nothing() {
        offer(installer_script(), signer.sign(installer_script()));
        CheckRun run(&view, QMessageBox::No);
        auto& [log, answerer, controller, completed] = run;
        controller.start();
        QVERIFY(completed.wait(5000));
        QCOMPARE(flags(completed), QList<bool>{true});
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(answerer.seen().at(0).title, QStringLiteral("Update Available"));
        QCOMPARE(answerer.seen().at(0).text,
                 QStringLiteral("A new version (2.0) of Velmora is available.\n\nDo you want to "
                                "download and install it now?\n\nThe application will close and "
                                "the update will begin."));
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
        installer += '#' + QByteArray(3 * 8192 - installer.size() - 2, '#') + '\n';
        offer(installer, signer.sign(installer), send_length);
        CheckRun run(&view, QMessageBox::Yes);
        auto& [log, answerer, controller, completed] = run;
        completed_spy = &completed;
        controller.start();
        // The dialog after each percent: it follows them and hides itself at 100.
        QList<QPair<int, bool>> shown;
        QVERIFY(controller._update_worker);
        connect(controller._update_worker, &UpdateWorker::download_progress, &controller, [&] {
            QProgressDialog* dialog = controller._download_progress_dialog;
            shown.append({dialog->value(), dialog->isVisible()});
        });
        QVERIFY(completed.wait(10000));
        completed_spy = nullptr;
        if (send_length)
            QCOMPARE(shown, (QList<QPair<int, bool>>{{33, true}, {66, true}, {-1, false}}));
        else
            QVERIFY(shown.isEmpty());

        QCOMPARE(flags(completed), QList<bool>{true});
        QCOMPARE(quits, 1);
        QCOMPARE(completions_at_quit, 0);
        QCOMPARE(boxes(answerer, QStringLiteral("Update Error")).size(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(mark()), 10000);
        QProgressDialog* dialog = controller._download_progress_dialog;
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Updating Velmora"));
        QCOMPARE(dialog->labelText(), QStringLiteral("Downloading update..."));
        QVERIFY(dialog->isModal());
        QVERIFY(!dialog->isVisible());
        const QStringList lines = log.messages(kCategory);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().startsWith(QStringLiteral("Installer downloaded to ")));
        QVERIFY(lines.first().endsWith(QStringLiteral("/install.sh. Launching update...")));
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
        if (signature == QLatin1String("signer"))
            sig = signer.sign(installer);
        else if (signature == QLatin1String("stranger"))
            sig = stranger.sign(installer);
        QByteArray served = installer;
        if (tamper)
            served.replace("installed", "INSTALLED");
        offer(served, sig);
        if (!key_set)
            UPDATE_PUBLIC_KEY.clear();

        CheckRun run(&view, QMessageBox::Yes);
        auto& [log, answerer, controller, completed] = run;
        controller.start();
        QVERIFY(completed.wait(10000));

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
                    if (percent >= 10 && dialog && dialog->isVisible())
                        dialog->findChild<QPushButton*>()->click();
                });
        QVERIFY(completed.wait(10000));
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

    void failed_download_closes_the_dialog() {
        offer(installer_script(), signer.sign(installer_script()));
        Response cut;
        cut.body = installer_script() + QByteArray(20000, '#');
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
        QTRY_VERIFY(!thread);
        controller.cleanup();
    }
};

QTEST_MAIN(TestUpdateController)
#include "tst_update_controller.moc"

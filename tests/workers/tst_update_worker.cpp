#include "support/loopback_http_server.h"
#include "utils/constants.h"
#include "workers/update_worker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using Response = LoopbackHttpServer::Response;

namespace {

const QByteArray VERSION_PATH = "/updates_velmora/version.json";

QByteArray document(const QByteArray& version, const QByteArray& platforms) {
    return "{\"version\": " + version + ", \"platforms\": " + platforms + "}";
}

QByteArray linux_entry(const QByteArray& url = "\"http://example.invalid/setup.sh\"") {
    return "{\"linux\": {\"url\": " + url + "}}";
}

QByteArray body_of(qint64 size) {
    QByteArray body(size, '\0');
    for (qint64 i = 0; i < size; ++i)
        body[i] = char('a' + i % 23);
    return body;
}

} // namespace

class TestUpdateWorker : public QObject {
    Q_OBJECT

    LoopbackHttpServer server;
    QTemporaryDir temp; // the process's temporary folder, so leftovers can be counted

    // What downloads left in the temporary folder.
    QStringList leftovers() const {
        QStringList out;
        const QDir dir(temp.path());
        for (const QString& name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            out << name;
        return out;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(temp.isValid());
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        UPDATE_HOST = server.host();
        UpdateWorker::CHECK_TIMEOUT_MS = 500;
        UpdateWorker::DOWNLOAD_TIMEOUT_MS = 500;
        QCOMPARE(VERSION_URL(), QStringLiteral("http://") + server.host() +
                                    QStringLiteral("/updates_velmora/version.json"));
        UPDATE_HOST.clear(); // read once: the address stays as it was first made
        QVERIFY(VERSION_URL().contains(server.host()));
    }

    void cleanup() {
        for (const QString& name : leftovers()) {
            const QFileInfo entry(temp.filePath(name));
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
        }
    }

    void check_data() {
        QTest::addColumn<QString>("application");
        QTest::addColumn<Response>("response");
        QTest::addColumn<QString>("outcome"); // available, none or error
        QTest::addColumn<QString>("error");   // the error text, or a part of it after "~"

        const auto ok = [](const QByteArray& body) {
            Response r;
            r.body = body;
            return r;
        };
        QTest::newRow("newer by number")
            << "1.2.9" << ok(document("\"1.2.10\"", linux_entry())) << "available"
            << "";
        QTest::newRow("newer major")
            << "2.0" << ok(document("\"10.0\"", linux_entry())) << "available"
            << "";
        QTest::newRow("older by number")
            << "10.0" << ok(document("\"2.0\"", linux_entry())) << "none"
            << "";
        QTest::newRow("same") << "1.2.9" << ok(document("\"1.2.9\"", linux_entry())) << "none"
                              << "";
        QTest::newRow("same, trailing zero")
            << "1.2" << ok(document("\"1.2.0\"", linux_entry())) << "none"
            << "";
        QTest::newRow("older") << "1.3.0" << ok(document("\"1.2.9\"", linux_entry())) << "none"
                               << "";
        QTest::newRow("malformed") << "1.2.9" << ok(document("\"1.3.x\"", linux_entry())) << "error"
                                   << "~is not a version number";
        QTest::newRow("prefixed") << "1.2.9" << ok(document("\"v1.3\"", linux_entry())) << "error"
                                  << "~is not a version number";
        QTest::newRow("number with address")
            << "1.2.9" << ok(document("2", linux_entry())) << "error"
            << "~is not a text";
        QTest::newRow("number without address")
            << "1.2.9" << ok(document("2", "{\"win32\": {\"url\": \"x\"}}")) << "none"
            << "";
        QTest::newRow("no entry for this platform")
            << "1.2.9" << ok(document("\"9.0\"", "{\"win32\": {\"url\": \"x\"}}")) << "none"
            << "";
        QTest::newRow("empty entry")
            << "1.2.9" << ok(document("\"9.0\"", "{\"linux\": {}}")) << "none"
            << "";
        QTest::newRow("empty url")
            << "1.2.9" << ok(document("\"9.0\"", linux_entry("\"\""))) << "none"
            << "";
        QTest::newRow("entry not an object")
            << "1.2.9" << ok(document("\"9.0\"", "{\"linux\": 5}")) << "error"
            << "~not an object";
        QTest::newRow("platforms not an object")
            << "1.2.9" << ok(document("\"9.0\"", "[1]")) << "error"
            << "~not an object";
        QTest::newRow("empty platforms") << "1.2.9" << ok(document("\"9.0\"", "{}")) << "error"
                                         << "Invalid version.json format";
        QTest::newRow("empty version") << "1.2.9" << ok(document("\"\"", linux_entry())) << "error"
                                       << "Invalid version.json format";
        QTest::newRow("no version")
            << "1.2.9" << ok("{\"platforms\": " + linux_entry() + "}") << "error"
            << "Invalid version.json format";
        QTest::newRow("not JSON") << "1.2.9" << ok("<html>") << "error"
                                  << "~not JSON";
        QTest::newRow("not an object") << "1.2.9" << ok("[\"9.0\"]") << "error"
                                       << "~not a JSON object";
        Response missing;
        missing.status = 404;
        missing.reason = "Not Found";
        QTest::newRow("not found") << "1.2.9" << missing << "error"
                                   << "~Not Found";
        // Answers the client lets pass without an error still fail at once, not at the time-out.
        Response unfollowed = ok(document("\"9.0\"", linux_entry()));
        unfollowed.status = 300;
        unfollowed.reason = "Multiple Choices";
        QTest::newRow("3xx not followed") << "1.2.9" << unfollowed << "error"
                                          << "~answered 300 Multiple Choices";
        Response not_modified = ok("");
        not_modified.status = 304;
        not_modified.reason = "Not Modified";
        QTest::newRow("not modified") << "1.2.9" << not_modified << "error"
                                      << "~answered 304 Not Modified";
        Response stall = ok(document("\"9.0\"", linux_entry()));
        stall.stall_after = 5;
        QTest::newRow("stalled") << "1.2.9" << stall << "error"
                                 << "~no answer within 500 ms";
        Response cut = ok(document("\"9.0\"", linux_entry()));
        cut.close_after = 10;
        QTest::newRow("cut short") << "1.2.9" << cut << "error"
                                   << "~Connection closed";
        Response unsized = ok(document("\"9.0\"", linux_entry()));
        unsized.send_length = false;
        QTest::newRow("no content length") << "1.2.9" << unsized << "available"
                                           << "";
    }

    void check() {
        QFETCH(QString, application);
        QFETCH(Response, response);
        QFETCH(QString, outcome);
        QFETCH(QString, error);
        UpdateWorker::application_version = application;
        server.set_response(VERSION_PATH, response);

        UpdateWorker worker;
        QSignalSpy available(&worker, &UpdateWorker::update_available);
        QSignalSpy none(&worker, &UpdateWorker::no_update);
        QSignalSpy failed(&worker, &UpdateWorker::update_error);
        worker.check_for_updates();

        QCOMPARE(available.count() + none.count() + failed.count(), 1);
        if (outcome == QLatin1String("available")) {
            QCOMPARE(available.count(), 1);
            QCOMPARE(available.at(0).at(1).toString(),
                     QStringLiteral("http://example.invalid/setup.sh"));
        } else if (outcome == QLatin1String("none")) {
            QCOMPARE(none.count(), 1);
        } else {
            QCOMPARE(failed.count(), 1);
            const QString text = failed.at(0).at(0).toString();
            if (error.startsWith(QLatin1Char('~')))
                QVERIFY2(text.contains(error.mid(1)), qPrintable(text));
            else
                QCOMPARE(text, error);
        }
    }

    // The shutdown's stop, from another thread, ends a check that waits on a server that never
    // answers, so the clean-up's bounded wait is enough and the thread is never forced.
    void stop_ends_a_check_on_a_silent_server() {
        Response silent;
        silent.silent = true;
        server.set_response(VERSION_PATH, silent);
        const auto answer_again =
            qScopeGuard([&] { server.set_response(VERSION_PATH, Response()); });
        const int timeout = UpdateWorker::CHECK_TIMEOUT_MS;
        UpdateWorker::CHECK_TIMEOUT_MS = 30000;
        const auto restore = qScopeGuard([&] { UpdateWorker::CHECK_TIMEOUT_MS = timeout; });

        QThread thread;
        UpdateWorker worker;
        worker.moveToThread(&thread);
        QSignalSpy available(&worker, &UpdateWorker::update_available);
        QSignalSpy none(&worker, &UpdateWorker::no_update);
        QSignalSpy failed(&worker, &UpdateWorker::update_error);
        connect(&thread, &QThread::started, &worker, &UpdateWorker::check_for_updates);
        const int before = server.request_count(VERSION_PATH);
        thread.start();
        QTRY_VERIFY(server.request_count(VERSION_PATH) > before);

        QElapsedTimer clock;
        clock.start();
        worker.stop();
        thread.quit();
        QVERIFY(thread.wait(5000));
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(available.count() + none.count() + failed.count(), 0);
    }

    void check_after_stop_sends_nothing() {
        const int before = server.request_count();
        UpdateWorker worker;
        QSignalSpy finished(&worker, &UpdateWorker::finished);
        QSignalSpy available(&worker, &UpdateWorker::update_available);
        QSignalSpy none(&worker, &UpdateWorker::no_update);
        QSignalSpy failed(&worker, &UpdateWorker::update_error);
        worker.stop();
        worker.check_for_updates();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(available.count() + none.count() + failed.count(), 0);
        QCOMPARE(server.request_count(), before);
    }

    void progress_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("send_length");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("three whole pieces") << qint64(3 * 8192) << true << QList<int>{33, 66, 100};
        QTest::newRow("short last piece") << qint64(20000) << true << QList<int>{40, 81, 100};
        QTest::newRow("no content length") << qint64(20000) << false << QList<int>{};
        QTest::newRow("empty") << qint64(0) << true << QList<int>{};
    }

    void progress() {
        QFETCH(qint64, size);
        QFETCH(bool, send_length);
        QFETCH(QList<int>, expected);
        Response response;
        response.body = body_of(size);
        response.send_length = send_length;
        server.set_response("/dl/setup.sh", response);

        UpdateWorker worker;
        QSignalSpy progress(&worker, &UpdateWorker::download_progress);
        QSignalSpy finished(&worker, &UpdateWorker::download_finished);
        worker.download_update(server.url(QStringLiteral("/dl/setup.sh")));

        QCOMPARE(finished.count(), 1);
        QList<int> seen;
        for (const auto& args : progress)
            seen << args.at(0).toInt();
        QCOMPARE(seen, expected);
        QFile file(finished.at(0).at(0).toString());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), response.body);
    }

    // A fraction is taken first and then scaled: 29 of 100 pieces gives 28, repeated.
    void progress_of_hundred_pieces() {
        Response response;
        response.body = body_of(100 * 8192);
        server.set_response("/dl/big.sh", response);
        UpdateWorker worker;
        QSignalSpy progress(&worker, &UpdateWorker::download_progress);
        worker.download_update(server.url(QStringLiteral("/dl/big.sh")));
        QCOMPARE(progress.count(), 100);
        QCOMPARE(progress.at(27).at(0).toInt(), 28);
        QCOMPARE(progress.at(28).at(0).toInt(), 28);
        QCOMPARE(progress.at(99).at(0).toInt(), 100);
    }

    void download_failures_data() {
        QTest::addColumn<QString>("address"); // a path on the server, or a whole address
        QTest::addColumn<Response>("response");
        QTest::addColumn<QString>("reason"); // a part of the error text

        Response whole;
        whole.body = body_of(20000);
        Response cut = whole;
        cut.close_after = 10000;
        QTest::newRow("short body") << "/dl/setup.sh" << cut << "Connection closed";
        Response stall = whole;
        stall.stall_after = 10000;
        QTest::newRow("stalled") << "/dl/setup.sh" << stall << "no answer within 500 ms";
        Response missing;
        missing.status = 404;
        missing.reason = "Not Found";
        QTest::newRow("not found") << "/dl/setup.sh" << missing << "Not Found";
        Response unfollowed = whole;
        unfollowed.status = 300;
        unfollowed.reason = "Multiple Choices";
        QTest::newRow("3xx not followed") << "/dl/setup.sh" << unfollowed << "answered 300";
        Response odd_length = whole;
        odd_length.content_length = "abc";
        QTest::newRow("length not a number") << "/dl/setup.sh" << odd_length << "is not an integer";
        Response to_file;
        to_file.status = 302;
        to_file.reason = "Found";
        to_file.headers = {{"Location", "file:///etc/hostname"}};
        // Qt's client refuses a redirect out of http and https before it reads anything.
        QTest::newRow("redirect to a file")
            << "/dl/setup.sh" << to_file << "Unknown protocol specified";
        QTest::newRow("file address") << "file:///etc/hostname" << whole << "only http and https";
        QTest::newRow("data address") << "data:text/plain,setup" << whole << "only http and https";
        QTest::newRow("empty name") << "/dl/" << whole << "cannot be created";
        QTest::newRow("dot") << "/dl/." << whole << "cannot be created";
        QTest::newRow("dot dot") << "/dl/.." << whole << "cannot be created";
        QTest::newRow("drive") << "/dl/D:setup.sh" << whole << "cannot be created";
    }

    void download_failures() {
        QFETCH(QString, address);
        QFETCH(Response, response);
        QFETCH(QString, reason);
        const bool local = address.startsWith(QLatin1Char('/'));
        if (local)
            server.set_response(address.toUtf8(), response);
        const int before = server.request_count();

        UpdateWorker worker;
        QSignalSpy finished(&worker, &UpdateWorker::download_finished);
        QSignalSpy failed(&worker, &UpdateWorker::update_error);
        worker.download_update(local ? server.url(address) : address);

        QCOMPARE(finished.count(), 0);
        QCOMPARE(failed.count(), 1);
        const QString text = failed.at(0).at(0).toString();
        QVERIFY2(text.startsWith(QStringLiteral("Download failed: ")), qPrintable(text));
        QVERIFY2(text.contains(reason), qPrintable(text));
        if (!local)
            QCOMPARE(server.request_count(), before);
        QCOMPARE(leftovers(), QStringList());
    }

    void cancel_stops_before_the_next_piece() {
        Response response;
        response.body = body_of(50 * 8192);
        server.set_response("/dl/setup.sh", response);
        UpdateWorker worker;
        connect(&worker, &UpdateWorker::download_progress, &worker, [&](int percent) {
            if (percent >= 10)
                worker.cancel_download();
        });
        QSignalSpy progress(&worker, &UpdateWorker::download_progress);
        QSignalSpy finished(&worker, &UpdateWorker::download_finished);
        QSignalSpy failed(&worker, &UpdateWorker::update_error);
        worker.download_update(server.url(QStringLiteral("/dl/setup.sh")));
        QCOMPARE(finished.count(), 0);
        QCOMPARE(failed.count(), 1);
        QVERIFY(failed.at(0).at(0).toString().startsWith(QStringLiteral("Download failed: ")));
        QCOMPARE(progress.count(), 5); // 10 % is the fifth of fifty pieces
        QCOMPARE(leftovers(), QStringList());

        // The next download starts afresh.
        worker.download_update(server.url(QStringLiteral("/dl/setup.sh")));
        QCOMPARE(finished.count(), 0);
        QCOMPARE(failed.count(), 2);
    }

    // The shutdown's stop ends a download that waits on a stalled body at once, from another
    // thread, and a download asked for after it sends nothing.
    void stop_ends_a_running_download_and_refuses_later_ones() {
        Response stalled;
        stalled.body = body_of(20 * 8192);
        stalled.stall_after = 8192;
        server.set_response("/dl/setup.sh", stalled);
        const int timeout = UpdateWorker::DOWNLOAD_TIMEOUT_MS;
        UpdateWorker::DOWNLOAD_TIMEOUT_MS = 30000;
        const auto restore = qScopeGuard([&] { UpdateWorker::DOWNLOAD_TIMEOUT_MS = timeout; });

        QThread thread;
        UpdateWorker worker;
        worker.moveToThread(&thread);
        QStringList errors;
        QList<int> progress;
        connect(&worker, &UpdateWorker::update_error, this,
                [&](const QString& text) { errors << text; });
        connect(&worker, &UpdateWorker::download_progress, this,
                [&](int percent) { progress << percent; });
        const auto finish = qScopeGuard([&] {
            thread.quit();
            thread.wait();
        });
        thread.start();
        const QString url = server.url(QStringLiteral("/dl/setup.sh"));
        const auto download = [&] {
            QMetaObject::invokeMethod(
                &worker, [&worker, url] { worker.download_update(url); }, Qt::QueuedConnection);
        };
        download();
        QTRY_COMPARE(progress, QList<int>{5}); // the first piece is in, the next never comes

        QElapsedTimer clock;
        clock.start();
        worker.stop();
        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 5000);
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        const QString canceled = QStringLiteral("Download failed: the download was canceled");
        QCOMPARE(errors, QStringList{canceled});

        const int requests = server.request_count("/dl/setup.sh");
        download();
        QTRY_COMPARE(errors.size(), 2);
        QCOMPARE(errors.at(1), canceled);
        QCOMPARE(server.request_count("/dl/setup.sh"), requests);
        QCOMPARE(leftovers(), QStringList());
    }

    // ".sig" goes onto the path: the query and the address's escapes stay as they are.
    void signature_address_data() {
        QTest::addColumn<QString>("installer");
        QTest::addColumn<QString>("signature");
        QTest::newRow("plain") << "http://h/dl/setup.sh"
                               << "http://h/dl/setup.sh.sig";
        QTest::newRow("query") << "http://h/dl/setup.sh?v=2"
                               << "http://h/dl/setup.sh.sig?v=2";
        QTest::newRow("query with a slash") << "http://h:8080/dl/setup.sh?from=a/b&v=2"
                                            << "http://h:8080/dl/setup.sh.sig?from=a/b&v=2";
        QTest::newRow("escapes") << "http://h/dl/my%20setup.sh?name=a%2Fb"
                                 << "http://h/dl/my%20setup.sh.sig?name=a%2Fb";
    }

    void signature_address() {
        QFETCH(QString, installer);
        QFETCH(QString, signature);
        QCOMPARE(UpdateWorker::signature_url(installer), signature);
    }

    // Each download gets a folder of its own that only this user can enter; a link planted in
    // the shared temporary folder under the installer's name is not written through.
    void download_goes_to_a_private_folder() {
        QTemporaryDir elsewhere;
        const QString victim = elsewhere.filePath(QStringLiteral("victim"));
        QFile v(victim);
        QVERIFY(v.open(QIODevice::WriteOnly));
        v.write("untouched");
        v.close();
        QVERIFY(QFile::link(victim, temp.filePath(QStringLiteral("setup.sh"))));

        Response response;
        response.body = body_of(100);
        server.set_response("/dl/setup.sh", response);
        Response signature;
        signature.body = QByteArray(64, 's');
        server.set_response("/dl/setup.sh.sig", signature);

        UpdateWorker worker;
        QSignalSpy finished(&worker, &UpdateWorker::download_finished);
        worker.download_update(server.url(QStringLiteral("/dl/setup.sh")));
        worker.download_update(server.url(QStringLiteral("/dl/setup.sh")));
        QCOMPARE(finished.count(), 2);

        const QString first = finished.at(0).at(0).toString();
        const QString second = finished.at(1).at(0).toString();
        QCOMPARE(QFileInfo(first).fileName(), QStringLiteral("setup.sh"));
        QVERIFY(QFileInfo(first).absolutePath() != QFileInfo(second).absolutePath());
        const QFileInfo folder(QFileInfo(first).absolutePath());
        QCOMPARE(QFileInfo(folder.absolutePath()).canonicalFilePath(),
                 QFileInfo(temp.path()).canonicalFilePath());
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                            QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(folder.permissions() & others, QFileDevice::Permissions());
        QVERIFY(folder.permissions() & QFileDevice::ExeOwner);

        QFile sig(first + QStringLiteral(".sig"));
        QVERIFY(sig.open(QIODevice::ReadOnly));
        QCOMPARE(sig.readAll(), signature.body);
        QVERIFY(v.open(QIODevice::ReadOnly));
        QCOMPARE(v.readAll(), QByteArray("untouched"));

        // Without a signature on the server the installer still arrives, alone.
        server.remove_response("/dl/setup.sh.sig");
        worker.download_update(server.url(QStringLiteral("/dl/setup.sh")));
        QCOMPARE(finished.count(), 3);
        QVERIFY(!QFile::exists(finished.at(2).at(0).toString() + QStringLiteral(".sig")));
    }
};

QTEST_GUILESS_MAIN(TestUpdateWorker)
#include "tst_update_worker.moc"

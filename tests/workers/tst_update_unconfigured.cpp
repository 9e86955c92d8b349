#include "support/log_capture.h"
#include "workers/update_worker.h"

#include <QSignalSpy>
#include <QTest>

// The application as shipped: no update host is set.
class TestUpdateUnconfigured : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void check_ends_as_no_update() {
        LogCapture log;
        UpdateWorker worker;
        QSignalSpy none(&worker, &UpdateWorker::no_update);
        QSignalSpy failed(&worker, &UpdateWorker::update_error);
        worker.check_for_updates();
        QCOMPARE(none.count(), 1);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(VERSION_URL(), QString());
        const QStringList lines =
            log.messages(QStringLiteral("velmora.workers.update_worker"), QtInfoMsg);
        QCOMPARE(lines, QStringList({QStringLiteral("Updates are not configured (no update host "
                                                    "is set)."),
                                     QStringLiteral("No update available.")}));
    }
};

QTEST_GUILESS_MAIN(TestUpdateUnconfigured)
#include "tst_update_unconfigured.moc"

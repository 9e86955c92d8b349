// SerialConnectionWorker against the real SerialService and the scripted device on a
// pseudo-terminal, run on a thread of its own as the connection controller runs it.

#include "platform/serial_port.h"
#include "services/serial_service.h"
#include "support/scripted_device.h"
#include "utils/constants.h"
#include "workers/serial_connection_worker.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <memory>

class TestSerialConnectionWorker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        m_saved_settle = PORT_OPEN_SETTLE_MS;
        PORT_OPEN_SETTLE_MS = 20;
    }
    void cleanupTestCase() { PORT_OPEN_SETTLE_MS = m_saved_settle; }
    void init() {
        m_device = std::make_unique<ScriptedDevice>(ScriptedDevice::Mode::Pro);
        m_service = std::make_unique<SerialService>();
    }
    void cleanup() {
        m_service.reset();
        m_device.reset();
    }

    // The port is open and held by the service when connection_success arrives; finished
    // follows the outcome.
    void connect_reports_success_with_the_port_open() {
        auto worker = run(new SerialConnectionWorker(m_service.get(), m_device->slave_path()),
                          &SerialConnectionWorker::run_connect);
        QCOMPARE(m_success->count(), 1);
        QCOMPARE(m_success->at(0).at(0).toString(), m_device->slave_path());
        QVERIFY(m_open_at_success);
        QCOMPARE(m_error->count(), 0);
        QCOMPARE(m_order, (QStringList{QStringLiteral("success"), QStringLiteral("finished")}));
        QVERIFY(m_service->is_connected());
        QCOMPARE(m_service->serial_port()->port_name(), m_device->slave_path());
    }

    // A path that is no serial port gives connection_error with the service's text and leaves
    // nothing open.
    void connect_to_a_bad_path_reports_the_error() {
        const QString bad = QStringLiteral("/nonexistent/ttyVELMORA");
        auto worker = run(new SerialConnectionWorker(m_service.get(), bad),
                          &SerialConnectionWorker::run_connect);
        QCOMPARE(m_success->count(), 0);
        QCOMPARE(m_error->count(), 1);
        QVERIFY(m_error->at(0).at(0).toString().startsWith(
            QStringLiteral("No se pudo conectar al puerto ") + bad + QStringLiteral(": ")));
        QCOMPARE(m_order, (QStringList{QStringLiteral("error"), QStringLiteral("finished")}));
        QVERIFY(!m_service->is_connected());
    }

    void disconnect_closes_the_port() {
        m_service->connect(m_device->slave_path());
        m_service->start_listening();
        auto worker = run(new SerialConnectionWorker(m_service.get()),
                          &SerialConnectionWorker::run_disconnect);
        QCOMPARE(m_disconnected->count(), 1);
        QCOMPARE(m_error->count(), 0);
        QCOMPARE(m_order,
                 (QStringList{QStringLiteral("disconnected"), QStringLiteral("finished")}));
        QVERIFY(!m_service->is_connected());
        QTRY_VERIFY(!m_service->is_listener_running());
    }

private:
    // Runs `entry` of `worker` on a new thread and waits for the thread to end; the signals are
    // recorded in the order they arrive here (queued, as in the application).
    std::unique_ptr<SerialConnectionWorker> run(SerialConnectionWorker* raw,
                                                void (SerialConnectionWorker::*entry)()) {
        std::unique_ptr<SerialConnectionWorker> worker(raw);
        QThread thread;
        worker->moveToThread(&thread);
        m_order.clear();
        m_open_at_success = false;
        m_success.reset(new QSignalSpy(worker.get(), &SerialConnectionWorker::connection_success));
        m_error.reset(new QSignalSpy(worker.get(), &SerialConnectionWorker::connection_error));
        m_disconnected.reset(
            new QSignalSpy(worker.get(), &SerialConnectionWorker::disconnection_success));
        connect(worker.get(), &SerialConnectionWorker::connection_success, this, [this] {
            m_open_at_success = m_service->is_connected();
            m_order << QStringLiteral("success");
        });
        connect(worker.get(), &SerialConnectionWorker::connection_error, this,
                [this] { m_order << QStringLiteral("error"); });
        connect(worker.get(), &SerialConnectionWorker::disconnection_success, this,
                [this] { m_order << QStringLiteral("disconnected"); });
        connect(worker.get(), &SerialConnectionWorker::finished, this,
                [this] { m_order << QStringLiteral("finished"); });
        connect(worker.get(), &SerialConnectionWorker::finished, &thread, &QThread::quit);
        connect(&thread, &QThread::started, worker.get(), entry);
        thread.start();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(thread.isFinished(), 10000); }();
        thread.wait();
        return worker;
    }

    std::unique_ptr<ScriptedDevice> m_device;
    std::unique_ptr<SerialService> m_service;
    std::unique_ptr<QSignalSpy> m_success;
    std::unique_ptr<QSignalSpy> m_error;
    std::unique_ptr<QSignalSpy> m_disconnected;
    QStringList m_order;
    bool m_open_at_success = false;
    int m_saved_settle = 0;
};

QTEST_GUILESS_MAIN(TestSerialConnectionWorker)
#include "tst_serial_connection_worker.moc"

// DeviceWatcherWorker on a thread of its own, with the port listing replaced through the serial
// layer's seam: reports only on a change, survives a failing listing, and stops promptly.

#include "platform/serial_port_error.h"
#include "platform/serial_port_listing.h"
#include "services/serial_service.h"
#include "support/log_capture.h"
#include "workers/device_watcher_worker.h"

#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>

namespace {

const QString kCommunityHwid = QStringLiteral("USB VID:PID=2341:0043 SER=A1 LOCATION=:1.0");
const QString kProDataHwid = QStringLiteral("USB VID:PID=2E8A:0005 SER=B2 LOCATION=:1.2");
const QString kOtherHwid = QStringLiteral("USB VID:PID=046D:C52B SER=C3 LOCATION=:1.0");

// What the system "lists" right now; read on the watcher's thread, changed by the test.
class FakeSystemPorts {
public:
    FakeSystemPorts() {
        set_serial_port_lister([this] { return list(); });
    }
    ~FakeSystemPorts() { set_serial_port_lister({}); }

    void set(QList<SerialPortEntry> ports) {
        std::lock_guard lock(m_mutex);
        m_ports = std::move(ports);
        m_failing = false;
    }
    void set_failing() {
        std::lock_guard lock(m_mutex);
        m_failing = true;
    }
    int listings() const { return m_listings.load(); }

private:
    QList<SerialPortEntry> list() {
        ++m_listings;
        std::lock_guard lock(m_mutex);
        if (m_failing)
            throw SerialPortError(QStringLiteral("listing unavailable"));
        return m_ports;
    }

    std::mutex m_mutex;
    QList<SerialPortEntry> m_ports;
    bool m_failing = false;
    std::atomic<int> m_listings{0};
};

} // namespace

class TestDeviceWatcherWorker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        m_saved_interval = DeviceWatcherWorker::POLL_INTERVAL_MS.load();
        DeviceWatcherWorker::POLL_INTERVAL_MS = 10;
        m_logs = std::make_unique<LogCapture>();
        m_ports = std::make_unique<FakeSystemPorts>();
        m_worker = new DeviceWatcherWorker(&m_service);
        m_thread = new QThread;
        m_worker->moveToThread(m_thread);
        connect(m_thread, &QThread::started, m_worker, &DeviceWatcherWorker::run);
        connect(m_worker, &DeviceWatcherWorker::finished, m_thread, &QThread::quit);
        // Received here, on the test's thread, as the controller receives them.
        // The receiver goes with each test, and with it any report still under way.
        m_reports.clear();
        m_finished = 0;
        m_receiver = std::make_unique<QObject>();
        connect(m_worker, &DeviceWatcherWorker::ports_changed, m_receiver.get(),
                [this](const QStringList& ports) { m_reports.append(ports); });
        connect(m_worker, &DeviceWatcherWorker::finished, m_receiver.get(),
                [this] { ++m_finished; });
    }
    void cleanup() {
        m_worker->stop();
        m_thread->quit();
        QVERIFY(m_thread->wait(5000));
        m_receiver.reset();
        delete m_worker;
        delete m_thread;
        // Only now: the watcher's thread logs until it has ended.
        m_logs.reset();
        m_ports.reset();
        DeviceWatcherWorker::POLL_INTERVAL_MS = m_saved_interval;
    }

    // Plugging and unplugging boards gives one report per change, with the compatible ports
    // only; polls that find the same list report nothing.
    void reports_only_changes() {
        m_ports->set({{QStringLiteral("/dev/ttyUSB0"), kOtherHwid}});
        m_thread->start();
        // An empty compatible list at start is no change.
        QTRY_VERIFY(m_ports->listings() >= 5);
        QCOMPARE(m_reports.size(), 0);

        m_ports->set({{QStringLiteral("/dev/ttyACM0"), kCommunityHwid},
                      {QStringLiteral("/dev/ttyUSB0"), kOtherHwid}});
        QTRY_COMPARE(m_reports.size(), 1);
        QCOMPARE(m_reports.at(0), QStringList{QStringLiteral("/dev/ttyACM0")});

        const int seen = m_ports->listings();
        QTRY_VERIFY(m_ports->listings() >= seen + 5);
        QCOMPARE(m_reports.size(), 1);

        m_ports->set({{QStringLiteral("/dev/ttyACM0"), kCommunityHwid},
                      {QStringLiteral("/dev/ttyACM1"), kProDataHwid}});
        QTRY_COMPARE(m_reports.size(), 2);
        QCOMPARE(m_reports.at(1),
                 (QStringList{QStringLiteral("/dev/ttyACM0"), QStringLiteral("/dev/ttyACM1")}));

        m_ports->set({});
        QTRY_COMPARE(m_reports.size(), 3);
        QCOMPARE(m_reports.at(2), QStringList{});
    }

    // A listing that fails is logged and skipped; the watcher keeps polling and reports the next
    // real change (and nothing for the failure itself).
    void survives_a_failing_listing() {
        m_ports->set({{QStringLiteral("/dev/ttyACM0"), kCommunityHwid}});
        m_thread->start();
        QTRY_COMPARE(m_reports.size(), 1);

        m_ports->set_failing();
        const int before = m_ports->listings();
        QTRY_VERIFY(m_ports->listings() >= before + 3);
        QCOMPARE(m_reports.size(), 1);
        QVERIFY(m_thread->isRunning());

        m_ports->set({});
        QTRY_COMPARE(m_reports.size(), 2);
        QCOMPARE(m_reports.at(1), QStringList{});

        // The log is read once the watcher has ended: it logs on its own thread.
        m_worker->stop();
        QTRY_VERIFY(m_thread->isFinished());
        const QStringList errors = m_logs->messages(
            QStringLiteral("velmora.workers.device_watcher_worker"), QtCriticalMsg);
        QVERIFY(errors.size() >= 3);
        for (const QString& error : errors)
            QCOMPARE(error, QStringLiteral("Error watching ports: listing unavailable"));
    }

    // stop() from this (the GUI) thread ends run() while it waits between polls, long before
    // the next poll is due, and run() then emits finished.
    void stop_ends_run_promptly() {
        DeviceWatcherWorker::POLL_INTERVAL_MS = 60 * 60 * 1000;
        m_thread->start();
        QTRY_COMPARE(m_ports->listings(), 1);
        m_worker->stop();
        // finished reaches the thread's quit through this thread's event loop, as in the
        // application.
        QTRY_VERIFY_WITH_TIMEOUT(m_thread->isFinished(), 2000);
        QTRY_COMPARE(m_finished, 1);
        QCOMPARE(m_ports->listings(), 1);
    }

    // A stop that comes before the thread starts makes run() return at once.
    void stop_before_run() {
        m_worker->stop();
        m_thread->start();
        QTRY_VERIFY_WITH_TIMEOUT(m_thread->isFinished(), 2000);
        QTRY_COMPARE(m_finished, 1);
        QCOMPARE(m_ports->listings(), 0);
    }

private:
    SerialService m_service;
    std::unique_ptr<LogCapture> m_logs;
    std::unique_ptr<FakeSystemPorts> m_ports;
    std::unique_ptr<QObject> m_receiver;
    QList<QStringList> m_reports;
    int m_finished = 0;
    DeviceWatcherWorker* m_worker = nullptr;
    QThread* m_thread = nullptr;
    int m_saved_interval = 0;
};

QTEST_GUILESS_MAIN(TestDeviceWatcherWorker)
#include "tst_device_watcher_worker.moc"

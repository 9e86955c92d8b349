// How soon the update dialog's Cancel ends a download in each of its phases (waiting for the
// server's first byte, in the middle of a body, in a stalled body, fetching the signature), and
// the longest pause of the GUI thread's event loop while the download runs, beside the same
// loop's longest pause while it idles for as long in the same run. The whole update controller
// runs against the loopback HTTP server of the test support with a real window.
//
//   bench_update_cancel [--runs N]

#include "bench_support.h"
#include "controllers/update_controller.h"
#include "support/ed25519_test_key.h"
#include "support/loopback_http_server.h"
#include "utils/constants.h"
#include "views/main_window.h"
#include "workers/update_worker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Response = LoopbackHttpServer::Response;

// The longest time between two turns of a 2 ms timer while it runs.
class GapMeter {
public:
    GapMeter() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_clock.isValid())
                m_longest = std::max(m_longest, double(m_clock.nsecsElapsed()) / 1e6);
            m_clock.start();
        });
    }
    void start() {
        m_longest = 0.0;
        m_clock.invalidate();
        m_timer.start(2);
    }
    double stop() {
        m_timer.stop();
        return m_longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_longest = 0.0;
};

struct Phase {
    const char* name;
    Response installer;
    Response signature;
    QByteArray waited_for; // the path whose answer the download waits on at the press
};

struct Outcome {
    std::vector<double> cancel_ms;
    std::vector<double> gap_ms;
    int missed = 0; // runs in which Cancel did not end the download
};

// One check against the server: Yes to the offer, Cancel 300 ms after the request the phase
// waits on has come in.
void run_once(View& view, LoopbackHttpServer& server, const Phase& phase, Outcome& outcome) {
    server.set_response("/dl/install.sh", phase.installer);
    server.set_response("/dl/install.sh.sig", phase.signature);
    const int before = server.request_count(phase.waited_for);

    UpdateController controller(&view);
    GapMeter gaps;
    QElapsedTimer since_press;
    QElapsedTimer in_phase;
    double cancel_ms = -1.0;
    bool metering = false;
    QEventLoop done;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            QAbstractButton* yes = box->button(QMessageBox::Yes);
            (yes ? yes : box->buttons().first())->click();
            return;
        }
        auto* dialog = qobject_cast<QProgressDialog*>(modal);
        if (!dialog || since_press.isValid())
            return;
        if (!metering) {
            metering = true;
            gaps.start();
        }
        if (server.request_count(phase.waited_for) == before)
            return;
        if (!in_phase.isValid())
            in_phase.start();
        if (in_phase.elapsed() < 300)
            return;
        since_press.start();
        dialog->findChild<QPushButton*>()->click();
    });
    QObject::connect(&controller, &UpdateController::update_check_completed, [&](bool available) {
        if (!available && since_press.isValid() && cancel_ms < 0) {
            cancel_ms = double(since_press.nsecsElapsed()) / 1e6;
            outcome.gap_ms.push_back(gaps.stop());
        }
        if (available)
            done.quit();
    });
    QTimer::singleShot(60000, &done, &QEventLoop::quit);
    answerer.start(5);
    controller.start();
    done.exec();
    answerer.stop();
    controller.cleanup();
    if (cancel_ms < 0) {
        ++outcome.missed;
        gaps.stop();
    } else {
        outcome.cancel_ms.push_back(cancel_ms);
    }
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir temp;
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    bench::default_to_offscreen();
    QApplication app(argc, argv);
    const int runs = bench::parse_count_argument(app, QStringLiteral("runs"),
                                                 QStringLiteral("Runs per phase (default 10)."),
                                                 QStringLiteral("10"));
    // The canceled downloads' error lines would be measured too.
    QLoggingCategory::setFilterRules(QStringLiteral("velmora.*=false"));

    LoopbackHttpServer server;
    Ed25519TestKey signer;
    UPDATE_HOST = server.host();
    UPDATE_PUBLIC_KEY = signer.public_pem();
    UpdateWorker::application_version = QStringLiteral("1.0.0");
    UpdateWorker::DOWNLOAD_TIMEOUT_MS = 60000; // far beyond any press
    UpdateController::quit_application = [] {};
    Response document;
    document.body = "{\"version\": \"2.0\", \"platforms\": {\"linux\": {\"url\": \"" +
                    server.url(QStringLiteral("/dl/install.sh")).toUtf8() + "\"}}}";
    server.set_response("/updates_velmora/version.json", document);

    const QByteArray script = "#!/bin/sh\nexit 0\n";
    Response whole;
    whole.body = script + QByteArray(20 * 8192, '#');
    Response signature;
    signature.body = signer.sign(whole.body);
    Response silent = whole;
    silent.silent = true;
    Response paced;
    paced.body = script + QByteArray(400 * 8192, '#');
    paced.piece_bytes = 8192;
    paced.piece_interval_ms = 20;
    Response paced_signature;
    paced_signature.body = signer.sign(paced.body);
    Response stalled = whole;
    stalled.stall_after = 5 * 8192;
    Response signature_stalled = signature;
    signature_stalled.stall_after = 10;
    const std::vector<Phase> phases = {
        {"before the first byte", silent, signature, "/dl/install.sh"},
        {"mid-body (8 KiB every 20 ms)", paced, paced_signature, "/dl/install.sh"},
        {"stalled body", stalled, signature, "/dl/install.sh"},
        {"signature fetch", whole, signature_stalled, "/dl/install.sh.sig"},
    };

    View view;
    view.show();

    // The yardstick: the same timer on the same loop with nothing to do, as long as a run.
    std::vector<double> idle_gaps;
    for (int i = 0; i < runs; ++i) {
        GapMeter gaps;
        gaps.start();
        QEventLoop idle;
        QTimer::singleShot(400, &idle, &QEventLoop::quit);
        idle.exec();
        idle_gaps.push_back(gaps.stop());
    }

    std::printf("update download Cancel, %d runs per phase, pressed 300 ms into the phase\n", runs);
    std::printf("  idle event loop, longest pause per 400 ms (baseline):\n");
    bench::print_latencies("    ", idle_gaps);
    for (const Phase& phase : phases) {
        Outcome outcome;
        for (int i = 0; i < runs; ++i)
            run_once(view, server, phase, outcome);
        std::printf("  %s%s\n", phase.name,
                    outcome.missed ? qPrintable(QStringLiteral(" (%1 runs where Cancel was not "
                                                               "heard)")
                                                    .arg(outcome.missed))
                                   : "");
        std::printf("    press -> download ended:        ");
        bench::print_latencies("", outcome.cancel_ms);
        std::printf("    longest event-loop pause meanwhile: ");
        bench::print_latencies("", outcome.gap_ms);
    }
    return 0;
}

// How long the firmware upload's progress dialog holds the GUI thread's event loop while the
// upload tool writes very long lines: the stand-in upload tool writes the output, the real
// flasher service reads it on the real flasher worker's thread, and the shown dialog takes the
// worker's reports, as in the application. A 1 ms timer on the GUI thread measures the longest
// gap between two of its ticks.
//
//   bench_flash_output [--no-former] [--input N]
//
// Each input is measured three ways in the same run: an idle event loop (the yardstick), the
// view's former append path (each report appended to the same text view at once, as the
// dialog's slot used to do) and the dialog as it is. --no-former leaves out the former path,
// which takes longest; --input runs only the Nth input (from 1). The window is shown on the
// offscreen platform unless a display or QT_QPA_PLATFORM says otherwise; the platform's notices
// go to standard error (2>/dev/null keeps them off the figures).

#include "bench_support.h"
#include "services/flasher_service.h"
#include "support/standin_tool.h"
#include "support/stdout_capture.h"
#include "views/widgets/flash_progress_dialog.h"
#include "workers/flasher_worker.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using bench::Clock;

// The gaps between the ticks of a 1 ms timer while it runs.
class GapMeter {
public:
    GapMeter() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const Clock::time_point now = Clock::now();
            m_gaps.push_back(bench::elapsed_ms(m_last, now));
            m_last = now;
        });
    }
    void start() {
        m_gaps.clear();
        m_last = Clock::now();
        m_timer.start();
    }
    std::vector<double> stop() {
        m_timer.stop();
        m_gaps.push_back(bench::elapsed_ms(m_last, Clock::now()));
        return m_gaps;
    }

private:
    QTimer m_timer;
    Clock::time_point m_last;
    std::vector<double> m_gaps;
};

// Spins the event loop for `ms` milliseconds, so that paints and late reports are measured too.
void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// What shows the worker's reports; returns the widget to show.
using Receiver = std::function<QWidget*(FlasherWorker* worker)>;

// The dialog's slot as it was: every report appended to the view at once.
QWidget* former_view(FlasherWorker* worker) {
    auto* window = new QWidget;
    window->resize(636, 520);
    auto* layout = new QVBoxLayout(window);
    auto* log = new QPlainTextEdit(window);
    log->setReadOnly(true);
    log->setMaximumBlockCount(FlashProgressDialog::MAX_LOG_LINES);
    log->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    log->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    log->setMinimumHeight(170);
    layout->addWidget(log);
    QObject::connect(worker, &FlasherWorker::progress_update, log, [log](const QString& line) {
        QScrollBar* bar = log->verticalScrollBar();
        const bool at_end = bar->value() == bar->maximum();
        log->appendPlainText(line);
        if (at_end)
            bar->setValue(bar->maximum());
    });
    return window;
}

QWidget* dialog_view(FlasherWorker* worker) {
    auto* dialog = new FlashProgressDialog;
    dialog->set_board_image(QStringLiteral("arduino:avr:uno"));
    QObject::connect(worker, &FlasherWorker::progress_update, dialog,
                     &FlashProgressDialog::on_progress_update);
    QObject::connect(worker, &FlasherWorker::flash_success, dialog,
                     &FlashProgressDialog::on_flash_success);
    QObject::connect(worker, &FlasherWorker::flash_error, dialog,
                     &FlashProgressDialog::on_flash_error);
    return dialog;
}

struct Result {
    std::vector<double> gaps;
    double seconds = 0;
    bool succeeded = false;
};

// One upload whose tool writes `steps`, its reports shown by `receiver`.
Result measure_upload(const QStringList& steps, const Receiver& receiver) {
    // The service's console line of each run would come between the figures.
    StdoutCapture console;
    StandinTool tool;
    tool.add_firmware();
    tool.script(QStringLiteral("core-list"), {"out arduino:avr 1.8.6 Arduino AVR Boards\\n"});
    tool.script(QStringLiteral("upload"), steps);
    FlasherService service;

    QThread thread;
    auto* worker = new FlasherWorker(&service, QStringLiteral("/dev/ttyUSB0"),
                                     QStringLiteral("arduino:avr:uno"));
    worker->moveToThread(&thread);
    std::unique_ptr<QWidget> window(receiver(worker));
    window->show();
    spin(300);

    Result result;
    QEventLoop loop;
    QObject::connect(&thread, &QThread::started, worker, &FlasherWorker::run);
    QObject::connect(worker, &FlasherWorker::flash_success, &loop,
                     [&] { result.succeeded = true; });
    QObject::connect(worker, &FlasherWorker::finished, &thread, &QThread::quit);
    QObject::connect(worker, &FlasherWorker::finished, worker, &QObject::deleteLater);
    // Queued behind every report, so the view has taken them all when the loop ends.
    QObject::connect(worker, &FlasherWorker::finished, &loop, &QEventLoop::quit);

    GapMeter meter;
    QElapsedTimer elapsed;
    meter.start();
    elapsed.start();
    thread.start();
    loop.exec();
    result.seconds = double(elapsed.nsecsElapsed()) / 1e9;
    spin(300);
    result.gaps = meter.stop();
    thread.wait();
    return result;
}

std::vector<double> measure_idle(int ms) {
    GapMeter meter;
    meter.start();
    spin(ms);
    return meter.stop();
}

// `size` characters of `word` over and over.
QString text_of(qsizetype size, const QString& word) {
    QString text;
    text.reserve(size);
    while (text.size() < size)
        text += word;
    text.truncate(size);
    return text;
}

void print_result(const char* name, const std::vector<double>& gaps, double seconds = -1) {
    std::printf("  %-20s longest gap %9.1f ms   p99 %7.1f ms", name, bench::percentile(gaps, 100),
                bench::percentile(gaps, 99));
    if (seconds >= 0)
        std::printf("   upload %6.2f s", seconds);
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    bench::default_to_offscreen();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption no_former(QStringLiteral("no-former"),
                                 QStringLiteral("Leave out the view's former append path."));
    QCommandLineOption only(QStringLiteral("input"), QStringLiteral("Run only the Nth input."),
                            QStringLiteral("N"));
    parser.addOption(no_former);
    parser.addOption(only);
    parser.process(app);
    bench::keep_only_warnings();

    struct Input {
        const char* name;
        QStringList steps;
    };
    // Tool-like text with blanks between its words, and one long word.
    const QString words = QStringLiteral("avrdude: writing flash 0123456789abcdef ");
    const QString letters = QStringLiteral("x");
    const QString mebibyte = text_of(1024 * 1024, words);
    const QString word = text_of(1024 * 1024, letters);
    const std::vector<Input> inputs{
        {"two 1 MiB lines", {"out " + mebibyte + "\\n", "out " + mebibyte + "\\n"}},
        {"10 MB without a line end", {"out " + text_of(10'000'000, words)}},
        {"two 1 MiB lines, no blanks", {"out " + word + "\\n", "out " + word + "\\n"}},
        {"10 MB, no blanks, no end", {"out " + text_of(10'000'000, letters)}},
        {"200 000 short lines",
         {"out " + QString("Writing | ################ 42%\\r\\n").repeated(200'000)}},
    };

    std::printf("Longest event-loop gap while the upload tool writes (goal: under 200 ms)\n");
    for (size_t i = 0; i < inputs.size(); ++i) {
        const Input& input = inputs[i];
        if (parser.isSet(only) && parser.value(only).toUInt() != i + 1)
            continue;
        std::printf("%s\n", input.name);
        print_result("idle loop", measure_idle(1000));
        if (!parser.isSet(no_former)) {
            const Result former = measure_upload(input.steps, former_view);
            print_result("former append path", former.gaps, former.seconds);
        }
        const Result now = measure_upload(input.steps, dialog_view);
        print_result("progress dialog", now.gaps, now.seconds);
        if (!now.succeeded)
            std::printf("  (the upload did not succeed)\n");
    }
    return 0;
}

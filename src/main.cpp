#include "_version.h"
#include "application_host.h"
#include "platform/posix/termination_signals.h"
#include "utils/errors.h"
#include "utils/logging.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <cstdio>
#include <memory>

VELMORA_LOGGER(logger, "velmora.main")

namespace {

// A start that failed: said on standard error and, where there is a screen to show it on, in a
// message box, since an application started from a menu has no terminal.
void report_start_failure(const QString& text) {
    const QString message = QStringLiteral("Velmora Companion could not start:\n\n%1").arg(text);
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        QMessageBox::critical(nullptr, QStringLiteral("Velmora Companion"), message);
}

} // namespace

int main(int argc, char* argv[]) {
    // Everyday runs log warnings and errors only: the device watcher's polls and the serial
    // traffic are for diagnosis, which QT_LOGGING_RULES (for example "velmora.*=true") turns on.
    QLoggingCategory::setFilterRules(QStringLiteral("velmora.*.debug=false\nvelmora.*.info=false"));
    qSetMessagePattern(QStringLiteral("%{time yyyy-MM-dd hh:mm:ss.zzz} "
                                      "%{if-debug}DEBUG%{endif}%{if-info}INFO%{endif}"
                                      "%{if-warning}WARNING%{endif}%{if-critical}ERROR%{endif}"
                                      " %{category}: %{message}"));
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationName(QStringLiteral("Velmora Companion"));
    QApplication::setApplicationVersion(QString::fromLatin1(__version__));
    platform::quit_on_termination_signals(&app);

    std::unique_ptr<ApplicationHost> host;
    try {
        host = std::make_unique<ApplicationHost>();
    } catch (const std::exception& e) {
        report_start_failure(error_text(e));
        return 1;
    }

    try {
        host->start();
    } catch (const std::exception& e) {
        report_start_failure(error_text(e));
        // Whatever had started (the device watcher) is stopped before the objects go.
        host.reset();
        return 1;
    }

    const int exit_code = app.exec();
    try {
        host->shutdown();
    } catch (const std::exception& e) {
        logger().error(QStringLiteral("Error while shutting down: ") + error_text(e));
    }
    host.reset();
    return exit_code;
}

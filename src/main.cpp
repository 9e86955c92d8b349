#include "_version.h"
#include "application_host.h"
#include "platform/posix/termination_signals.h"
#include "services/config_service.h"
#include "single_instance.h"
#include "utils/abandoned_threads.h"
#include "utils/errors.h"
#include "utils/logging.h"
#include "views/main_window.h"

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

    SingleInstance instance(ConfigService::default_config_directory());
    switch (instance.claim()) {
    case SingleInstance::Claim::First:
        break;
    case SingleInstance::Claim::Unlocked:
        logger().warning(QStringLiteral("Could not create the lock file %1; another copy may "
                                        "use the same profiles.")
                             .arg(instance.lock_file()));
        break;
    case SingleInstance::Claim::Shown:
        std::fprintf(stderr, "Velmora Companion is already running; its window was brought to "
                             "the front.\n");
        return 0;
    case SingleInstance::Claim::Unreachable:
        std::fprintf(stderr, "Velmora Companion is already running, but its window could not "
                             "be brought to the front.\n");
        return 0;
    }

    std::unique_ptr<ApplicationHost> host;
    try {
        host = std::make_unique<ApplicationHost>();
    } catch (const std::exception& e) {
        report_start_failure(error_text(e));
        return 1;
    }
    instance.on_show_requested = [&host] { host->view()->show_from_tray(); };

    try {
        host->start();
    } catch (const std::exception& e) {
        report_start_failure(error_text(e));
        // Whatever had started (the device watcher) is stopped before the objects go.
        host.reset();
        return 1;
    }

    const int exit_code = platform::termination_requested() ? 0 : app.exec();
    try {
        host->shutdown();
    } catch (const std::exception& e) {
        logger().error(QStringLiteral("Error while shutting down: ") + error_text(e));
    }
    // A thread that would not end may still use the objects and Qt's own state.
    exit_now_if_threads_were_abandoned(exit_code);
    host.reset();
    return exit_code;
}

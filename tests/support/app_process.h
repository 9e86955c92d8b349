#pragma once

// The application as a child process of a test (VELMORA_APP_PATH names its binary): its
// environment on a configuration folder of the test's, the lines the tests look for, a start
// that waits for the first profile, and an end by SIGTERM.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <csignal>
#include <functional>

namespace app_process {

inline const QByteArray LOADED = "Perfil 'default' cargado.";
inline const QByteArray CLEANUP = "Cleaning up background threads before closing...";
inline const QByteArray WINDOW_SHOWN = "Window shown - Refreshed edition state: ";
inline const QByteArray ALREADY_RUNNING =
    "Velmora Companion is already running; its window was brought to the front.";

inline QProcessEnvironment environment(const QString& config_home,
                                       const QString& platform = QStringLiteral("offscreen")) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config_home);
    // The application logs warnings and errors only unless told otherwise; the tests read its
    // info lines too, and the core's line on the window shown again.
    env.insert(
        QStringLiteral("QT_LOGGING_RULES"),
        QStringLiteral("velmora.*.info=true;velmora.controllers.main_controller.debug=true"));
    return env;
}

// Starts the application and waits until it has loaded its first profile and `also` holds.
inline bool start_loaded(QProcess& app, const QProcessEnvironment& env,
                         const std::function<bool()>& also = {}) {
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(VELMORA_APP_PATH), QStringList());
    if (!app.waitForStarted())
        return false;
    const auto ready = [&](const QByteArray& out) {
        return out.contains(LOADED) && (!also || also());
    };
    QByteArray out;
    QDeadlineTimer deadline(20000);
    while (!ready(out) && !deadline.hasExpired() && app.state() == QProcess::Running)
        if (app.waitForReadyRead(100))
            out += app.readAllStandardOutput();
    return ready(out);
}

// Ends it with SIGTERM (or another signal); its standard error, or a failure text when it did
// not end normally with code 0.
inline QByteArray terminate_cleanly(QProcess& app, int signal_number = SIGTERM) {
    ::kill(pid_t(app.processId()), signal_number);
    if (!app.waitForFinished(20000))
        return QByteArray("still running");
    if (app.exitStatus() != QProcess::NormalExit || app.exitCode() != 0)
        return QByteArray("did not end cleanly");
    return app.readAllStandardError();
}

} // namespace app_process

#pragma once

#include "controllers/base_controller.h"
#include "herald_export.h"

#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QThread>
#include <functional>

class InstallerCheckWorker;
class QEventLoop;
class UpdateWorker;

// The self-update at start-up: the check on a worker thread, the user's consent, the download
// under a modal progress dialog, the installer's signature check, its start and the quit.
// The download and the check run off the GUI thread, so the window stays live and the dialog's
// Cancel is heard in every phase.
class HERALD_EXPORT UpdateController : public BaseController {
    Q_OBJECT
public:
    explicit UpdateController(View* view, QObject* parent = nullptr);
    ~UpdateController() override;

    // Starts the background check. Called once, at start-up.
    void start();
    // Stops the worker and its thread and releases the download dialog. Safe before start and
    // more than once.
    void cleanup();

    void _check_for_updates();
    // Shows the progress dialog and has the worker download on its own thread; returns once the
    // download and everything it led to (verification, the question about unsaved edits, start,
    // quit request) has run, the window being serviced meanwhile.
    void _start_download(const QString& download_url);
    // Makes the installer executable by its owner and starts it as a program, without
    // arguments or waiting. Throws when it cannot be started.
    static void _launch_installer(const QString& installer_path);

    // How the application is asked to end once the installer runs: QCoreApplication::quit.
    // Tests put a recorder here.
    static std::function<void()> quit_application;

    QPointer<QThread> _update_thread;
    QPointer<UpdateWorker> _update_worker;
    QPointer<QProgressDialog> _download_progress_dialog;
    // The signature check of the downloaded installer, while it runs.
    QPointer<QThread> _check_thread;
    QPointer<InstallerCheckWorker> _check_worker;

public Q_SLOTS:
    void _on_update_available(const QString& version, const QString& download_url);
    void _on_no_update();
    void _on_update_error(const QString& error_message);
    void _on_download_progress(int progress);
    void _on_download_finished(const QString& installer_path);
    void _on_installer_checked(const QString& installer_path, const QString& failure);

Q_SIGNALS:
    void update_check_completed(bool update_available);

private:
    enum class DownloadPhase { NONE, DOWNLOADING, CHECKING };

    // The dialog's Cancel (or the application ending while a download runs).
    void _cancel_download();
    // Ends the wait of _start_download.
    void _end_download();
    // Closes the dialog without its close counting as the user's Cancel.
    void _close_download_dialog();

    DownloadPhase _download_phase = DownloadPhase::NONE;
    bool _download_canceled = false;
    QEventLoop* _download_loop = nullptr;
};

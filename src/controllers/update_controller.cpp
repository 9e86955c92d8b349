#include "controllers/update_controller.h"

#include "platform/desktop_platform.h"
#include "utils/constants.h"
#include "utils/errors.h"
#include "utils/logging.h"
#include "utils/slot_guard.h"
#include "views/main_window.h"
#include "workers/installer_check_worker.h"
#include "workers/update_worker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>

VELMORA_LOGGER(logger, "velmora.controllers.update_controller")

std::function<void()> UpdateController::quit_application = [] { QCoreApplication::quit(); };

UpdateController::UpdateController(View* view, QObject* parent) : BaseController(view, parent) {}

UpdateController::~UpdateController() = default;

void UpdateController::start() {
    _check_for_updates();
}

void UpdateController::_check_for_updates() {
    auto [thread, worker] = _create_worker_thread<UpdateWorker>();
    _update_thread = thread;
    _update_worker = worker;
    connect(worker, &UpdateWorker::update_available, this, &UpdateController::_on_update_available);
    connect(worker, &UpdateWorker::no_update, this, &UpdateController::_on_no_update);
    connect(worker, &UpdateWorker::update_error, this, &UpdateController::_on_update_error);
    connect(worker, &UpdateWorker::download_progress, this,
            &UpdateController::_on_download_progress);
    connect(worker, &UpdateWorker::download_finished, this,
            &UpdateController::_on_download_finished);
    connect(thread, &QThread::started, worker, &UpdateWorker::check_for_updates);
    thread->start();
}

void UpdateController::_on_update_available(const QString& version, const QString& download_url) {
    guard_slot(logger(), "_on_update_available", [&] {
        const QMessageBox::StandardButton answer = QMessageBox::question(
            view, tr("Update Available"),
            tr("A new version ({0}) of Velmora is available.\n\nDo you want to download and "
               "install it now?\n\nThe application will close and the update will begin.")
                .replace(QStringLiteral("{0}"), version),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer == QMessageBox::Yes)
            _start_download(download_url);
    });
    emit update_check_completed(true);
}

void UpdateController::_start_download(const QString& download_url) {
    if (_download_progress_dialog)
        _download_progress_dialog->deleteLater();
    auto* dialog = new QProgressDialog(tr("Downloading update..."), tr("Cancel"), 0, 100, view);
    _download_progress_dialog = dialog;
    dialog->setWindowTitle(tr("Updating Velmora"));
    dialog->setModal(true);
    // Up at 100 as well, through the signature's fetch and check; closed when those are over.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    connect(dialog, &QProgressDialog::canceled, this,
            [this] { guard_slot(logger(), "download cancel", [&] { _cancel_download(); }); });
    // At 0 from the start, not the empty bar of a fresh dialog; before show(), so that setting it
    // services no events yet.
    dialog->setValue(0);
    dialog->show();
    UpdateWorker* worker = _update_worker;
    if (!worker) {
        _close_download_dialog();
        return;
    }
    _download_phase = DownloadPhase::DOWNLOADING;
    _download_canceled = false;
    QMetaObject::invokeMethod(
        worker, [worker, download_url] { worker->download_update(download_url); },
        Qt::QueuedConnection);

    // The worker's signals arrive here queued; one of the slots ends the wait.
    QEventLoop loop;
    _download_loop = &loop;
    loop.exec();
    _download_loop = nullptr;
    // Ended from outside (the application quits): whatever is still under way comes to nothing.
    if (_download_phase != DownloadPhase::NONE)
        _cancel_download();
}

void UpdateController::_cancel_download() {
    switch (_download_phase) {
    case DownloadPhase::NONE:
        return;
    case DownloadPhase::DOWNLOADING:
        // The worker hears it within a fraction of a second, whatever it waits for, and its
        // update_error ends the download.
        _download_canceled = true;
        if (_update_worker) {
            _update_worker->cancel_download();
            return;
        }
        break;
    case DownloadPhase::CHECKING:
        // The check cannot be interrupted: it ends here, and its answer only removes the files.
        _download_canceled = true;
        break;
    }
    _on_update_error(QStringLiteral("Download failed: ") + UpdateWorker::CANCELED_TEXT());
}

void UpdateController::_end_download() {
    _download_phase = DownloadPhase::NONE;
    if (_download_loop)
        _download_loop->quit();
}

void UpdateController::_close_download_dialog() {
    QProgressDialog* dialog = _download_progress_dialog;
    if (!dialog)
        return;
    disconnect(dialog, &QProgressDialog::canceled, this, nullptr);
    if (dialog->isVisible())
        dialog->close();
}

void UpdateController::_on_download_progress(int progress) {
    guard_slot(logger(), "_on_download_progress", [&] {
        if (_download_progress_dialog && _download_progress_dialog->isVisible())
            _download_progress_dialog->setValue(progress);
    });
}

void UpdateController::_on_download_finished(const QString& installer_path) {
    guard_slot(logger(), "_on_download_finished", [&] {
        if (_download_canceled || _download_phase != DownloadPhase::DOWNLOADING) {
            // Cancel came after the worker's last look at it.
            UpdateWorker::discard_download(installer_path);
            if (_download_phase == DownloadPhase::DOWNLOADING)
                _on_update_error(QStringLiteral("Download failed: ") +
                                 UpdateWorker::CANCELED_TEXT());
            return;
        }
        logger().info(QStringLiteral("Installer downloaded to ") + installer_path +
                      QStringLiteral(". Launching update..."));
        _download_phase = DownloadPhase::CHECKING;
        auto [thread, worker] =
            _create_worker_thread<InstallerCheckWorker>(UPDATE_PUBLIC_KEY, installer_path);
        _check_thread = thread;
        _check_worker = worker;
        connect(worker, &InstallerCheckWorker::checked, this,
                &UpdateController::_on_installer_checked);
        connect(thread, &QThread::started, worker, &InstallerCheckWorker::run);
        thread->start();
    });
}

void UpdateController::_on_installer_checked(const QString& installer_path,
                                             const QString& failure) {
    guard_slot(logger(), "_on_installer_checked", [&] {
        if (_download_canceled || _download_phase != DownloadPhase::CHECKING) {
            UpdateWorker::discard_download(installer_path);
            return;
        }
        _close_download_dialog();
        if (!failure.isEmpty()) {
            logger().error(QStringLiteral("Failed to start installer: ") + failure);
            UpdateWorker::discard_download(installer_path);
            _end_download();
            show_error(QStringLiteral("Update Error"),
                       QStringLiteral("The installer's signature failed verification, so it was "
                                      "not started."));
            return;
        }
        // The application quits once the installer runs: edits not yet saved are settled now,
        // while staying is still possible. Saved or discarded, the quit finds nothing to ask.
        if (!view->confirm_leave_editor()) {
            logger().info(QStringLiteral("The installer was not started: there are unsaved "
                                         "changes to keep."));
            UpdateWorker::discard_download(installer_path);
            _end_download();
            return;
        }
        _end_download();
        try {
            _launch_installer(installer_path);
            quit_application();
        } catch (const std::exception& e) {
            logger().error(QStringLiteral("Failed to start installer: ") + error_text(e));
            UpdateWorker::discard_download(installer_path);
            show_error(QStringLiteral("Update Error"),
                       QStringLiteral("Could not launch the installer. Please try again."));
        }
    });
}

void UpdateController::_launch_installer(const QString& installer_path) {
    // Downloaded as a plain file; starting it as a program needs its owner's execute right.
    QFile file(installer_path);
    if (!file.exists())
        throw VelmoraError(QStringLiteral("No such file or directory: '%1'").arg(installer_path));
    if (!file.setPermissions(file.permissions() | QFileDevice::ExeOwner))
        throw VelmoraError(QStringLiteral("cannot make '%1' executable: %2")
                               .arg(installer_path, file.errorString()));
    platform::create_process_launcher()->start_detached(installer_path);
}

void UpdateController::_on_no_update() {
    guard_slot(logger(), "_on_no_update", [&] {
        logger().info(QStringLiteral("Update check complete. No new version found."));
    });
    emit update_check_completed(false);
}

void UpdateController::_on_update_error(const QString& error_message) {
    guard_slot(logger(), "_on_update_error", [&] {
        logger().error(QStringLiteral("An error occurred during the update process: ") +
                       error_message);
        _close_download_dialog();
        _end_download();
    });
    emit update_check_completed(false);
}

void UpdateController::cleanup() {
    // The worker's stop also ends a download that still runs.
    cleanup_thread(_update_thread, _update_worker.data());
    _update_thread = nullptr;
    _update_worker = nullptr;
    cleanup_thread(_check_thread, _check_worker.data());
    _check_thread = nullptr;
    _check_worker = nullptr;
    if (_download_progress_dialog) {
        _close_download_dialog();
        _download_progress_dialog->deleteLater();
    }
    _download_progress_dialog = nullptr;
    _download_canceled = _download_phase != DownloadPhase::NONE;
    _end_download();
}

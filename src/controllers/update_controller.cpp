#include "controllers/update_controller.h"

#include "platform/code_signature_check.h"
#include "platform/desktop_platform.h"
#include "utils/constants.h"
#include "utils/errors.h"
#include "utils/logging.h"
#include "utils/slot_guard.h"
#include "views/main_window.h"
#include "workers/update_worker.h"

#include <QCoreApplication>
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
    dialog->setAutoClose(true);
    dialog->setAutoReset(true);
    // Cancel is pressed while the dialog takes a new value, that is while the download reports
    // its progress; the download then ends as failed before its next piece.
    connect(dialog, &QProgressDialog::canceled, this, [this] {
        if (_update_worker)
            _update_worker->cancel_download();
    });
    // At 0 from the start, not the empty bar of a fresh dialog; before show(), so that setting it
    // services no events yet.
    dialog->setValue(0);
    dialog->show();
    if (_update_worker)
        _update_worker->download_update(download_url);
}

void UpdateController::_on_download_progress(int progress) {
    guard_slot(logger(), "_on_download_progress", [&] {
        if (_download_progress_dialog && _download_progress_dialog->isVisible())
            _download_progress_dialog->setValue(progress);
    });
}

void UpdateController::_on_download_finished(const QString& installer_path) {
    guard_slot(logger(), "_on_download_finished", [&] {
        if (_download_progress_dialog && _download_progress_dialog->isVisible())
            _download_progress_dialog->close();
        logger().info(QStringLiteral("Installer downloaded to ") + installer_path +
                      QStringLiteral(". Launching update..."));
        try {
            platform::create_code_signature_check(UPDATE_PUBLIC_KEY)->verify(installer_path);
        } catch (const std::exception& e) {
            logger().error(QStringLiteral("Failed to start installer: ") + error_text(e));
            UpdateWorker::discard_download(installer_path);
            show_error(QStringLiteral("Update Error"),
                       QStringLiteral("The installer's signature failed verification, so it was "
                                      "not started."));
            return;
        }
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
        if (_download_progress_dialog && _download_progress_dialog->isVisible())
            _download_progress_dialog->close();
    });
    emit update_check_completed(false);
}

void UpdateController::cleanup() {
    cleanup_thread(_update_thread, _update_worker.data());
    _update_thread = nullptr;
    _update_worker = nullptr;
    if (_download_progress_dialog) {
        _download_progress_dialog->close();
        _download_progress_dialog->deleteLater();
    }
    _download_progress_dialog = nullptr;
}

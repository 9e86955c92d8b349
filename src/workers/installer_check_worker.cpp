#include "workers/installer_check_worker.h"

#include "platform/code_signature_check.h"
#include "utils/errors.h"

InstallerCheckWorker::InstallerCheckWorker(QByteArray public_key_pem, QString installer_path)
    : m_public_key_pem(std::move(public_key_pem)), m_installer_path(std::move(installer_path)) {}

InstallerCheckWorker::~InstallerCheckWorker() = default;

// Catches std::exception only: a forced termination unwinds the thread with an exception of its
// own that must travel on.
void InstallerCheckWorker::run() {
    QString failure;
    try {
        platform::create_code_signature_check(m_public_key_pem)->verify(m_installer_path);
    } catch (const std::exception& e) {
        failure = error_text(e);
        if (failure.isEmpty())
            failure = QStringLiteral("the signature check failed");
    }
    Q_EMIT checked(m_installer_path, failure);
    Q_EMIT finished();
}

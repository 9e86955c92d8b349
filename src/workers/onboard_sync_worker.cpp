#include "workers/onboard_sync_worker.h"

#include "services/serial_service.h"
#include "utils/errors.h"
#include "utils/logging.h"

#include <algorithm>
#include <chrono>

VELMORA_LOGGER(logger, "velmora.workers.onboard_sync_worker")

int OnboardSyncWorker::LINE_INTERVAL_MS = 50;

void OnboardSyncWorker::StopFlag::request() {
    {
        std::lock_guard lock(m_mutex);
        m_requested = true;
    }
    m_changed.notify_all();
}

bool OnboardSyncWorker::StopFlag::is_requested() const {
    std::lock_guard lock(m_mutex);
    return m_requested;
}

bool OnboardSyncWorker::StopFlag::wait_for(int ms) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)),
                              [this] { return m_requested; });
}

OnboardSyncWorker::OnboardSyncWorker(SerialService* serial_service, QStringList commands)
    : m_serial_service(serial_service), m_commands(std::move(commands)),
      m_stop(std::make_shared<StopFlag>()) {}

OnboardSyncWorker::~OnboardSyncWorker() = default;

void OnboardSyncWorker::stop() {
    m_stop->request();
}

namespace {

// The reason of a loss reported while the lines go out. The serial service reports a failed
// write only through connection_lost, and a loss seen by the listener arrives the same way.
struct LinkLoss {
    std::mutex mutex;
    bool lost = false;
    QString reason;
};

} // namespace

// Catches std::exception only: a forced termination unwinds the thread with an exception of its
// own that must travel on.
void OnboardSyncWorker::run() {
    const qsizetype total = m_commands.size();
    auto loss = std::make_shared<LinkLoss>();
    const QMetaObject::Connection watch = connect(
        m_serial_service, &SerialService::connection_lost, this,
        [loss](const QString& reason) {
            std::lock_guard lock(loss->mutex);
            loss->lost = true;
            loss->reason = reason;
        },
        Qt::DirectConnection);
    const auto lost_reason = [&]() -> std::optional<QString> {
        std::lock_guard lock(loss->mutex);
        if (loss->lost)
            return loss->reason;
        if (!m_serial_service->is_connected())
            return QStringLiteral("el puerto está cerrado");
        return std::nullopt;
    };

    qsizetype sent = 0;
    QString failure;
    try {
        logger().info(QStringLiteral("Enviando %1 comandos al dispositivo...").arg(total));
        for (const QString& command : std::as_const(m_commands)) {
            if (m_stop->is_requested())
                break;
            m_serial_service->send_data(command);
            if (const auto reason = lost_reason()) {
                failure = QStringLiteral("Se perdió la conexión con el dispositivo tras %1 de %2 "
                                         "comandos: %3")
                              .arg(sent)
                              .arg(total)
                              .arg(*reason);
                break;
            }
            ++sent;
            Q_EMIT progress_updated(int(sent * 100 / total));
            if (sent < total && m_stop->wait_for(LINE_INTERVAL_MS))
                break;
        }
        if (failure.isEmpty() && sent < total)
            failure = QStringLiteral("Sincronización cancelada tras %1 de %2 comandos: el "
                                     "dispositivo puede guardar solo parte del perfil.")
                          .arg(sent)
                          .arg(total);
    } catch (const std::exception& e) {
        failure = QStringLiteral("Error enviando los comandos al dispositivo (%1 de %2 enviados): ")
                      .arg(sent)
                      .arg(total) +
                  error_text(e);
    }
    disconnect(watch);

    if (failure.isEmpty()) {
        if (total == 0)
            Q_EMIT progress_updated(100);
        logger().info(
            QStringLiteral("Sincronización completada: %1 comandos enviados.").arg(total));
        Q_EMIT sync_finished();
    } else {
        logger().error(failure);
        Q_EMIT sync_error(failure);
    }
    Q_EMIT finished();
}

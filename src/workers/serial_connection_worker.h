#pragma once

#include "hostworkers_export.h"

#include <QObject>
#include <QString>
#include <optional>

class SerialService;

// Opens or closes the serial port off the GUI thread (opening includes the service's pause while
// the board resets). Built with the port name to connect, without it to disconnect. Each run
// reports one outcome and then finished.
class HOSTWORKERS_EXPORT SerialConnectionWorker : public QObject {
    Q_OBJECT
public:
    explicit SerialConnectionWorker(SerialService* serial_service);
    SerialConnectionWorker(SerialService* serial_service, const QString& port);
    ~SerialConnectionWorker() override;

    std::optional<QString> port() const { return m_port; }

public Q_SLOTS:
    // connection_success(port) once the port is open and held by the service, otherwise
    // connection_error(message), with the group that owns the port when this user may not open
    // it.
    void run_connect();
    // disconnection_success() once the port is closed, or connection_error(message) when
    // closing failed.
    void run_disconnect();

Q_SIGNALS:
    void connection_success(const QString& port);
    // `port_group` is set only when the port exists but this user may not open it: the group
    // that owns its device file.
    void connection_error(const QString& error_message, const QString& port_group = QString());
    void disconnection_success();
    void finished();

private:
    SerialService* m_serial_service;
    std::optional<QString> m_port;
};

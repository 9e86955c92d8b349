#pragma once

#include "hostworkers_export.h"

#include <QObject>
#include <QString>
#include <stop_token>

class FlasherService;

// Installs the firmware on one board off the GUI thread: installs the board core when the tool
// lacks it, then uploads. Reports the tool's lines as they arrive, then flash_success or
// flash_error, then finished, on every path. Without a flasher service (the upload tool is
// missing) it reports the tool's absence as the error.
class HOSTWORKERS_EXPORT FlasherWorker : public QObject {
    Q_OBJECT
public:
    FlasherWorker(FlasherService* flasher_service, const QString& port, const QString& board_fqbn);
    ~FlasherWorker() override;

    // Stops the run from any thread, also after the worker is gone: a running tool is killed
    // and the run ends with flash_error. Take it before the thread starts.
    std::stop_source stop_handle() const { return m_stop; }

public Q_SLOTS:
    void run();

Q_SIGNALS:
    // One line of the tool's output, or one piece of a longer line with `line_continues` true
    // for every piece but the line's last.
    void progress_update(const QString& line, bool line_continues = false);
    void flash_success();
    void flash_error(const QString& error_message);
    void finished();

private:
    FlasherService* m_flasher_service;
    QString m_port;
    QString m_board_fqbn;
    std::stop_source m_stop;
};

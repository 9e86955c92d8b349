#pragma once

#include "hostui_export.h"
#include "services/session_service.h"

#include <QWidget>
#include <optional>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;

// Port list, refresh, the one connect/disconnect button, the connection status with port and
// edition, and the Pro device's on-board configuration button.
class HOSTUI_EXPORT ConnectionBar : public QWidget {
    Q_OBJECT
public:
    enum class State { Disconnected, Connecting, Connected, Disconnecting };

    explicit ConnectionBar(QWidget* parent = nullptr);

    QPushButton* connect_button() const { return m_connect; }
    QComboBox* port_combo() const { return m_ports; }
    QToolButton* refresh_button() const { return m_refresh; }
    QPushButton* onboard_button() const { return m_onboard; }

    // The chosen port; empty when none is chosen.
    QString selected_port() const;
    State state() const { return m_state; }
    QString status_text() const;

    // Refills the list without emitting anything; the chosen port stays chosen while listed.
    void set_ports(const QStringList& ports);
    void set_connected(bool connected, const std::optional<QString>& port);
    void show_connecting();
    void show_disconnecting();
    void set_edition(Edition edition);

Q_SIGNALS:
    void connect_clicked(const QString& port);
    void refresh_clicked();
    void onboard_config_clicked();

private:
    void apply_state();

    QComboBox* m_ports;
    QToolButton* m_refresh;
    QPushButton* m_connect;
    QFrame* m_pill;
    QLabel* m_dot;
    QLabel* m_status;
    QLabel* m_edition_badge;
    QPushButton* m_onboard;
    State m_state = State::Disconnected;
    QString m_port;
    Edition m_edition = SessionService::DEFAULT_EDITION;
};

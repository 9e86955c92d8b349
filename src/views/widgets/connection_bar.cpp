/*
 * Lets the user pick a serial port, connect or disconnect, and see how the link stands. Clicks
 * only emit signals and change nothing on the bar; the outcome comes back through show_connecting,
 * set_connected, show_disconnecting and set_edition. Those set m_state, m_port and m_edition and
 * then call apply_state, which derives the state-dependent texts, style properties and enabled
 * flags from these three members. set_ports refills the list by itself and does not go through
 * apply_state.
 */
#include "views/widgets/connection_bar.h"

#include "views/widgets/icon_library.h"
#include "views/widgets/slot_guard.h"
#include "views/widgets/window_style.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

namespace {
VELMORA_LOGGER(logger, "velmora.views.widgets.connection_bar")
}

ConnectionBar::ConnectionBar(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    m_ports = new QComboBox(this);
    m_ports->setObjectName(QStringLiteral("portCombo"));
    m_ports->setMinimumWidth(170);
    m_ports->setPlaceholderText(tr("No keypad found"));
    m_ports->setToolTip(tr("Serial port of the keypad"));
    m_ports->setAccessibleName(tr("Port"));
    layout->addWidget(m_ports);

    m_refresh = IconLibrary::glyph_button(this, "refreshPortsButton", QStringLiteral("refresh"), 18,
                                          tr("Look for keypads again"), tr("Refresh ports"));
    layout->addWidget(m_refresh);

    m_connect = new QPushButton(tr("Connect"), this);
    m_connect->setObjectName(QStringLiteral("connectButton"));
    m_connect->setMinimumWidth(112);
    m_connect->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_connect);

    layout->addSpacing(6);
    m_pill = new QFrame(this);
    m_pill->setObjectName(QStringLiteral("statusPill"));
    auto* pill = new QHBoxLayout(m_pill);
    pill->setContentsMargins(12, 5, 8, 5);
    pill->setSpacing(8);
    m_dot = new QLabel(m_pill);
    m_dot->setObjectName(QStringLiteral("statusDot"));
    pill->addWidget(m_dot);
    m_status = new QLabel(m_pill);
    m_status->setObjectName(QStringLiteral("statusText"));
    pill->addWidget(m_status);
    m_edition_badge = new QLabel(m_pill);
    m_edition_badge->setObjectName(QStringLiteral("editionBadge"));
    pill->addWidget(m_edition_badge);
    layout->addWidget(m_pill);

    m_onboard =
        new QPushButton(IconLibrary::glyph(QStringLiteral("chip")), tr("On-board macros"), this);
    m_onboard->setObjectName(QStringLiteral("onboardConfigButton"));
    m_onboard->setIconSize(QSize(18, 18));
    m_onboard->setToolTip(tr("Read and edit the macros stored on the Pro keypad"));
    m_onboard->setVisible(false);
    layout->addWidget(m_onboard);

    // One path for a user's click and for QAbstractButton::click() alike.
    connect(m_connect, &QPushButton::clicked, this, [this] {
        // The signal is the same for Connect and Disconnect and does not say which was meant;
        // state() does. While a link is up the port list is locked, so the port passed along is
        // the one on show.
        guard_slot(logger(), "connect click", [&] { emit connect_clicked(selected_port()); });
    });
    connect(m_refresh, &QToolButton::clicked, this,
            [this] { guard_slot(logger(), "refresh click", [&] { emit refresh_clicked(); }); });
    connect(m_onboard, &QPushButton::clicked, this, [this] {
        guard_slot(logger(), "on-board click", [&] { emit onboard_config_clicked(); });
    });

    // Must stay last: it writes to widgets created all through the constructor, and until it runs
    // the connect button has no role and the status text is empty.
    apply_state();
}

QString ConnectionBar::selected_port() const {
    return m_ports->currentIndex() < 0 ? QString() : m_ports->currentText();
}

QString ConnectionBar::status_text() const {
    return m_status->text();
}

void ConnectionBar::set_ports(const QStringList& ports) {
    // Clearing and refilling changes the current index several times; blocked, none of these steps
    // looks like a choice by the user.
    const QSignalBlocker blocker(m_ports);
    // Read before clear() below wipes the selection. With no link the user's choice counts;
    // otherwise the link's own port does.
    const QString previous = m_state == State::Disconnected ? selected_port() : m_port;
    QStringList shown = ports;
    // While a link is up (or going up or down) its port stays on show even if the system
    // list no longer has it; the link's own loss handling takes it away.
    if (m_state != State::Disconnected && !m_port.isEmpty() && !shown.contains(m_port))
        shown.prepend(m_port);
    m_ports->clear();
    m_ports->addItems(shown);
    // With COM5 chosen and a new list of COM5 and COM7, index is 0 and COM5 stays chosen. If COM5
    // has gone, the first entry is taken; an empty list gives -1, which makes selected_port()
    // empty and shows the placeholder.
    const int index = shown.indexOf(previous);
    m_ports->setCurrentIndex(index >= 0 ? index : (shown.isEmpty() ? -1 : 0));
}

void ConnectionBar::set_connected(bool connected, const std::optional<QString>& port) {
    if (connected) {
        m_state = State::Connected;
        // A missing or empty port keeps the one show_connecting stored; only if that is empty too
        // does the selection in the list stand in for it.
        if (port && !port->isEmpty())
            m_port = *port;
        else if (m_port.isEmpty())
            m_port = selected_port();
        const QSignalBlocker blocker(m_ports);
        const int index = m_ports->findText(m_port);
        if (index >= 0) {
            m_ports->setCurrentIndex(index);
        } else if (!m_port.isEmpty()) {
            // The linked port may be missing from the list, so it is put on top to keep the list
            // and the status text in agreement. The next set_ports after the link has ended drops
            // it again unless the system still reports it.
            m_ports->insertItem(0, m_port);
            m_ports->setCurrentIndex(0);
        }
    } else {
        m_state = State::Disconnected;
        // A port left here would be taken for the current one by a later set_connected(true)
        // without a port, or by show_disconnecting.
        m_port.clear();
    }
    apply_state();
}

void ConnectionBar::show_connecting() {
    m_state = State::Connecting;
    // Stored before apply_state, whose status text names the port, and replaced on each attempt,
    // since the user may have chosen another one.
    m_port = selected_port();
    apply_state();
}

void ConnectionBar::show_disconnecting() {
    m_state = State::Disconnecting;
    // Unlike show_connecting this keeps the port already known, because the link being closed is
    // on that one whatever the list shows.
    if (m_port.isEmpty())
        m_port = selected_port();
    apply_state();
}

void ConnectionBar::set_edition(Edition edition) {
    m_edition = edition;
    apply_state();
}

void ConnectionBar::apply_state() {
    using WindowStyle::set_style_property;
    // Port and refresh are usable only without a link or an attempt, so the selection cannot drift
    // away from the port in use.
    const bool idle = m_state == State::Disconnected;
    m_ports->setEnabled(idle);
    m_refresh->setEnabled(idle);

    QString text;
    QString state = QStringLiteral("idle");
    switch (m_state) {
    case State::Disconnected:
        m_connect->setText(tr("Connect"));
        m_connect->setEnabled(true);
        set_style_property(m_connect, "role", QStringLiteral("primary"));
        text = tr("Not connected");
        break;
    case State::Connecting:
        m_connect->setText(tr("Connecting…"));
        m_connect->setEnabled(false);
        set_style_property(m_connect, "role", QStringLiteral("primary"));
        text = m_port.isEmpty() ? tr("Connecting…") : tr("Connecting to %1…").arg(m_port);
        state = QStringLiteral("busy");
        break;
    case State::Connected:
        m_connect->setText(tr("Disconnect"));
        m_connect->setEnabled(true);
        set_style_property(m_connect, "role", QStringLiteral("danger"));
        text = m_port.isEmpty() ? tr("Connected") : tr("Connected · %1").arg(m_port);
        state = QStringLiteral("connected");
        break;
    case State::Disconnecting:
        m_connect->setText(tr("Disconnecting…"));
        m_connect->setEnabled(false);
        set_style_property(m_connect, "role", QStringLiteral("danger"));
        text = tr("Disconnecting…");
        state = QStringLiteral("busy");
        break;
    }
    m_status->setText(text);
    set_style_property(m_pill, "state", state);
    set_style_property(m_dot, "state", state);

    const bool pro = m_edition == Edition::PRO;
    // The badge needs a live link, while the on-board button below follows the edition alone.
    m_edition_badge->setVisible(m_state == State::Connected);
    m_edition_badge->setText(pro ? tr("PRO") : tr("COMMUNITY"));
    set_style_property(m_edition_badge, "edition",
                       pro ? QStringLiteral("pro") : QStringLiteral("community"));
    m_onboard->setVisible(pro);
}

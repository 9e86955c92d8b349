#include "views/widgets/macro_steps_editor.h"

#include "views/widgets/action_labels.h"
#include "views/widgets/icon_library.h"
#include "views/widgets/slot_guard.h"
#include "views/widgets/window_style.h"
#include "views/widgets/wrapped_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
VELMORA_LOGGER(logger, "velmora.views.widgets.macro_steps_editor")
} // namespace

MacroStepsEditor::MacroStepsEditor(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("macroSteps"));
    m_list->setMinimumHeight(120);
    // It takes the height the editor has to spare and asks for none beyond its minimum, so a
    // short window scrolls the editor only when even that does not fit.
    m_list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    m_list->setIconSize(QSize(16, 16));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setAccessibleName(tr("Macro steps"));
    layout->addWidget(m_list, 1);

    m_hint = new WrappedLabel(QString(), this);
    m_hint->setObjectName(QStringLiteral("macroHint"));
    m_hint->setProperty("role", QStringLiteral("muted"));
    layout->addWidget(m_hint);

    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    m_record = new QPushButton(this);
    m_record->setObjectName(QStringLiteral("recordButton"));
    m_record->setIconSize(QSize(14, 14));
    row->addWidget(m_record);
    row->addStretch(1);
    m_up = IconLibrary::glyph_button(this, "moveStepUpButton", QStringLiteral("arrow_up"), 16,
                                     tr("Move step up"));
    m_down = IconLibrary::glyph_button(this, "moveStepDownButton", QStringLiteral("arrow_down"), 16,
                                       tr("Move step down"));
    m_remove = IconLibrary::glyph_button(this, "removeStepButton", QStringLiteral("close"), 16,
                                         tr("Remove step"));
    m_clear = new QPushButton(tr("Clear"), this);
    m_clear->setObjectName(QStringLiteral("clearStepsButton"));
    row->addWidget(m_up);
    row->addWidget(m_down);
    row->addWidget(m_remove);
    row->addWidget(m_clear);
    layout->addLayout(row);

    connect(m_record, &QPushButton::clicked, this, [this] {
        guard_slot(logger(), "record click", [&] {
            if (is_recording())
                stop_recording();
            else
                start_recording();
        });
    });
    connect(m_up, &QToolButton::clicked, this,
            [this] { guard_slot(logger(), "move step", [&] { move_selected(-1); }); });
    connect(m_down, &QToolButton::clicked, this,
            [this] { guard_slot(logger(), "move step", [&] { move_selected(1); }); });
    connect(m_remove, &QToolButton::clicked, this,
            [this] { guard_slot(logger(), "remove step", [&] { remove_selected(); }); });
    connect(m_clear, &QPushButton::clicked, this,
            [this] { guard_slot(logger(), "clear steps", [&] { clear_steps(); }); });
    connect(m_list, &QListWidget::currentRowChanged, this,
            [this] { guard_slot(logger(), "step selection", [&] { update_controls(); }); });
    update_controls();
}

MacroStepsEditor::~MacroStepsEditor() {
    // The session is a child: its destructor ends the recorder and waits for its thread.
    if (m_session)
        m_session->disconnect(this);
}

void MacroStepsEditor::set_recorder_factory(MacroRecordingSession::WorkerFactory factory) {
    m_factory = std::move(factory);
}

void MacroStepsEditor::set_steps(const QList<Action>& steps) {
    if (is_recording())
        detach_session();
    m_steps = steps;
    m_failure.clear();
    m_notice.clear();
    refill();
    update_controls();
}

void MacroStepsEditor::start_recording() {
    if (is_recording())
        return;
    m_failure.clear();
    m_notice.clear();
    m_recorded = 0;
    m_stopping = false;
    auto* session = new MacroRecordingSession(m_factory, this);
    m_session = session;
    connect(session, &MacroRecordingSession::step_recorded, this, [this](const Action& step) {
        guard_slot(logger(), "recorded step", [&] { on_step_recorded(step); });
    });
    connect(session, &MacroRecordingSession::failed, this, [this](const QString& message) {
        guard_slot(logger(), "recording failed", [&] { on_recording_failed(message); });
    });
    connect(session, &MacroRecordingSession::finished, this, [this] {
        guard_slot(logger(), "recording finished", [&] { on_recording_finished(); });
    });
    update_controls();
    emit recording_changed(true);
    // Keys typed for the recording also reach this window; give them a harmless target
    // rather than the Stop button, which Space would press.
    m_list->setFocus();
    session->start();
}

void MacroStepsEditor::stop_recording() {
    if (!m_session)
        return;
    m_stopping = true;
    update_controls();
    m_session->stop();
}

void MacroStepsEditor::detach_session() {
    MacroRecordingSession* session = m_session;
    m_session = nullptr;
    session->disconnect(this);
    connect(session, &MacroRecordingSession::finished, session, &QObject::deleteLater);
    session->stop();
    m_stopping = false;
    update_controls();
    emit recording_changed(false);
}

void MacroStepsEditor::on_step_recorded(const Action& step) {
    ++m_recorded;
    m_steps.append(step);
    auto* item = new QListWidgetItem(ActionLabels::step_text(step), m_list);
    item->setIcon(IconLibrary::glyph(ActionLabels::glyph_name(step)));
    m_list->scrollToBottom();
    update_controls();
    emit steps_changed();
}

void MacroStepsEditor::on_recording_failed(const QString& message) {
    m_failure = message;
}

void MacroStepsEditor::on_recording_finished() {
    if (m_session)
        m_session->deleteLater();
    m_session = nullptr;
    m_stopping = false;
    if (m_recorded == 0 && m_failure.isEmpty())
        m_notice = tr("The recording ended without any steps. If the keys you typed did not "
                      "appear, recording from the keyboard is not available here.");
    update_controls();
    emit recording_changed(false);
}

void MacroStepsEditor::move_selected(int delta) {
    const int row = m_list->currentRow();
    const int target = row + delta;
    if (row < 0 || target < 0 || target >= m_steps.size())
        return;
    m_steps.move(row, target);
    refill();
    m_list->setCurrentRow(target);
    emit steps_changed();
}

void MacroStepsEditor::remove_selected() {
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_steps.size())
        return;
    m_steps.removeAt(row);
    refill();
    m_list->setCurrentRow(qMin(row, int(m_steps.size()) - 1));
    emit steps_changed();
}

void MacroStepsEditor::clear_steps() {
    if (m_steps.isEmpty())
        return;
    m_steps.clear();
    refill();
    emit steps_changed();
}

void MacroStepsEditor::refill() {
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    for (const Action& step : m_steps) {
        auto* item = new QListWidgetItem(ActionLabels::step_text(step), m_list);
        item->setIcon(IconLibrary::glyph(ActionLabels::glyph_name(step)));
    }
}

QString MacroStepsEditor::hint_text() const {
    return m_hint->text();
}

void MacroStepsEditor::update_controls() {
    const bool recording = is_recording();
    const int row = m_list->currentRow();
    m_record->setText(recording ? (m_stopping ? tr("Finishing…") : tr("Stop recording"))
                                : tr("Record"));
    m_record->setIcon(
        IconLibrary::glyph(recording ? QStringLiteral("stop_light") : QStringLiteral("record")));
    m_record->setEnabled(!m_stopping);
    WindowStyle::set_style_property(m_record, "role",
                                    recording ? QStringLiteral("recording") : QString());
    m_up->setEnabled(!recording && row > 0);
    m_down->setEnabled(!recording && row >= 0 && row < m_steps.size() - 1);
    m_remove->setEnabled(!recording && row >= 0);
    m_clear->setEnabled(!recording && !m_steps.isEmpty());

    QString hint;
    if (recording)
        hint = tr("Recording… type on your keyboard. Press Esc to finish.");
    else if (!m_failure.isEmpty())
        hint = tr("Recording is not available: %1").arg(m_failure);
    else if (!m_notice.isEmpty())
        hint = m_notice;
    else if (m_steps.isEmpty())
        hint = tr("No steps yet. Press Record, then type the keys and text of your macro.");
    else
        hint = m_steps.size() == 1 ? tr("1 step. Recording adds to the end.")
                                   : tr("%1 steps. Recording adds to the end.").arg(m_steps.size());
    m_hint->setText(hint);
    WindowStyle::set_style_property(m_hint, "role",
                                    !recording && !m_failure.isEmpty() ? QStringLiteral("error")
                                                                       : QStringLiteral("muted"));
}

#pragma once

#include "hostui_export.h"
#include "models/action.h"
#include "views/widgets/macro_recording_session.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;

// The steps of a macro: a list the user fills by recording from the keyboard (steps appear as
// they are recorded; Esc ends the recording) and tidies by moving and removing steps.
class HOSTUI_EXPORT MacroStepsEditor : public QWidget {
    Q_OBJECT
public:
    explicit MacroStepsEditor(QWidget* parent = nullptr);
    ~MacroStepsEditor() override;

    // Replaces the steps; a recording still running is ended and its late steps dropped.
    void set_steps(const QList<Action>& steps);
    QList<Action> steps() const { return m_steps; }

    bool is_recording() const { return !m_session.isNull(); }
    void start_recording();
    void stop_recording();

    // Makes the recorder for the next recordings (tests hand in one with a scripted hook).
    void set_recorder_factory(MacroRecordingSession::WorkerFactory factory);

    QListWidget* step_list() const { return m_list; }
    QPushButton* record_button() const { return m_record; }
    QToolButton* move_up_button() const { return m_up; }
    QToolButton* move_down_button() const { return m_down; }
    QToolButton* remove_button() const { return m_remove; }
    QPushButton* clear_button() const { return m_clear; }
    QString hint_text() const;

Q_SIGNALS:
    void steps_changed();
    void recording_changed(bool recording);

private:
    void on_step_recorded(const Action& step);
    void on_recording_failed(const QString& message);
    void on_recording_finished();
    void detach_session();
    void move_selected(int delta);
    void remove_selected();
    void clear_steps();
    void refill();
    void update_controls();

    QListWidget* m_list;
    QPushButton* m_record;
    QToolButton* m_up;
    QToolButton* m_down;
    QToolButton* m_remove;
    QPushButton* m_clear;
    QLabel* m_hint;
    QList<Action> m_steps;
    QPointer<MacroRecordingSession> m_session;
    MacroRecordingSession::WorkerFactory m_factory;
    QString m_failure;
    QString m_notice;
    int m_recorded = 0;
    bool m_stopping = false;
};

#pragma once

#include "hostui_export.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QToolButton;

// The five spaces as a segmented control. Choosing another segment asks for that space; a
// double click, the context menu or the pencil button renames one.
class HOSTUI_EXPORT SpaceSelector : public QWidget {
    Q_OBJECT
public:
    static constexpr int SPACES = 5;

    explicit SpaceSelector(QWidget* parent = nullptr);

    // Shows the active space and the names without emitting anything.
    void set_spaces(int active_space, const QStringList& space_names);
    int active() const { return m_active; }
    QStringList names() const { return m_names; }

    QToolButton* segment(int index) const { return m_segments.value(index); }
    QToolButton* rename_button() const { return m_rename; }

Q_SIGNALS:
    void space_chosen(int index);
    void rename_requested(int index, const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void on_segment_clicked(int index);
    void ask_rename(int index);
    void show_state();

    QButtonGroup* m_group;
    QList<QToolButton*> m_segments;
    QToolButton* m_rename;
    int m_active = 0;
    QStringList m_names;
};

#pragma once

#include "hostui_export.h"

#include <QWidget>

class QComboBox;
class QToolButton;

// The profile list with create, rename and delete. It asks the user for names (trimmed, as the
// profile store files them) and for a confirmation before a deletion.
class HOSTUI_EXPORT ProfileBar : public QWidget {
    Q_OBJECT
public:
    explicit ProfileBar(QWidget* parent = nullptr);

    QComboBox* profile_combo() const { return m_combo; }
    QToolButton* create_button() const { return m_create; }
    QToolButton* rename_button() const { return m_rename; }
    QToolButton* delete_button() const { return m_delete; }

    // Both refill without emitting anything.
    void set_profiles(const QStringList& names);
    void set_active(const QString& name);
    QString active() const { return m_active; }

Q_SIGNALS:
    // The user chose another profile in the list.
    void profile_chosen(const QString& name);
    void create_requested(const QString& name);
    void rename_requested(const QString& old_name, const QString& new_name);
    void delete_requested(const QString& name);

private:
    void on_activated(int index);
    void ask_create();
    void ask_rename();
    void ask_delete();
    void show_active();
    void update_buttons();

    QComboBox* m_combo;
    QToolButton* m_create;
    QToolButton* m_rename;
    QToolButton* m_delete;
    QString m_active;
};

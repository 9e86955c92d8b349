#pragma once

#include "action_export.h"
#include "models/onboard_table.h"

#include <QList>
#include <optional>

// The on-board table as the editor holds it: each entry as loaded and as it stands now, whether
// it was read from the device as the device holds it, which entries the user edited, and so what
// a write-back sends and what is not on the device yet. No widgets; the editor dialog shows it.
//
// An entry that was read as it is goes out with every write-back, as it stands. An entry the
// device's reply does not place (unreadable, or not read at that button) is kept: no line goes
// out for it until the user edits that very button, and then it is written where it is shown.
class ACTION_EXPORT OnboardTableModel {
public:
    struct Entry {
        int button = 0;
        Action loaded;
        Action action;
        std::optional<UnreadableEntry> unreadable; // as loaded
        std::optional<NotReadEntry> not_read;      // as loaded
        bool edited = false;                       // the user set it, even to what it held
        // What the device holds there as far as the editor knows: the loaded action of an entry
        // read as it is, then whatever a successful write-back sent. None while unknown.
        std::optional<Action> on_device;

        bool kept() const { return !edited && (unreadable || not_read); }
        // Another action than loaded, or a kept entry taken over by an edit: clearing an
        // unreadable entry leaves NONE, yet it now goes out.
        bool changed() const { return !(action == loaded) || (edited && (unreadable || not_read)); }
        // Goes out with a write-back and differs from what the device holds.
        bool unwritten() const { return !kept() && (!on_device || !(action == *on_device)); }
    };
    struct Layer {
        int number = 0;
        QList<Entry> entries;
    };
    // One entry a write-back sends.
    struct Write {
        int layer = 0;
        int button = 0;
        Action action;

        bool operator==(const Write& other) const = default;
    };

    // None or a table without layers gives one layer of empty entries, none of them read.
    explicit OnboardTableModel(const std::optional<OnboardConfig>& initial);

    // Whether the device's reply gave at least one layer.
    bool has_table() const { return m_has_table; }
    const QList<Layer>& layers() const { return m_layers; }
    const Entry* entry(int layer, int button) const;

    // The user's edit of one entry; unknown positions are ignored.
    void set_action(int layer, int button, const Action& action);

    int changed_count() const { return count(&Entry::changed); }
    int unwritten_count() const { return count(&Entry::unwritten); }
    bool has_unwritten_edits() const { return unwritten_count() > 0; }

    // The table to hand to a write-back: every entry as it stands, and the marks of the entries
    // still kept.
    OnboardConfig edited_config() const;
    // What a write-back of `config` sends, in the table's order: every entry but the kept ones.
    static QList<Write> write_back_plan(const OnboardConfig& config);
    QList<Write> write_back_plan() const { return write_back_plan(edited_config()); }

    // A write-back of `written` (a table this model gave) succeeded: what it sent is now what
    // the device holds.
    void mark_written(const OnboardConfig& written);

private:
    Entry* find(int layer, int button);
    int count(bool (Entry::*holds)() const) const;

    QList<Layer> m_layers;
    bool m_has_table = false;
};

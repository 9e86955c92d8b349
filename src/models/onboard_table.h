#pragma once

#include "models/action.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <optional>
#include <utility>

// A map that keeps its keys in the order they were first inserted. Inserting a key that is
// already there replaces its value in place. Lookups are linear: the Pro device's table has a
// handful of layers of eleven buttons.
template <typename K, typename V> class InsertionOrderedMap {
public:
    using Entry = std::pair<K, V>;

    void insert(const K& key, V value) {
        if (V* existing = find(key))
            *existing = std::move(value);
        else
            m_entries.append({key, std::move(value)});
    }
    const V* find(const K& key) const {
        for (const Entry& e : m_entries) {
            if (e.first == key)
                return &e.second;
        }
        return nullptr;
    }
    V* find(const K& key) {
        for (Entry& e : m_entries) {
            if (e.first == key)
                return &e.second;
        }
        return nullptr;
    }
    bool contains(const K& key) const { return find(key) != nullptr; }
    QList<K> keys() const {
        QList<K> out;
        for (const Entry& e : m_entries)
            out.append(e.first);
        return out;
    }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    const QList<Entry>& entries() const { return m_entries; }
    typename QList<Entry>::const_iterator begin() const { return m_entries.cbegin(); }
    typename QList<Entry>::const_iterator end() const { return m_entries.cend(); }

    // Same keys in the same order with equal values.
    bool operator==(const InsertionOrderedMap& other) const { return m_entries == other.m_entries; }

private:
    QList<Entry> m_entries;
};

// The buttons of one layer of the Pro device's table, by button number.
using OnboardLayer = InsertionOrderedMap<int, Action>;

// An entry of the device's table that the host could not read (a malformed entry, a type word or
// token it does not know). It stands as a NONE action in the table, but the device holds
// something real there.
struct UnreadableEntry {
    int layer = 0;
    int button = 0;
    QString entry;  // the entry as the device sent it, compact JSON
    QString reason; // why it could not be read

    bool operator==(const UnreadableEntry& other) const = default;
};

// An entry that stands in the table without having been read from the device at that place:
// no table came at all (a time-out, an unreadable reply), or its layer was not a list of buttons
// in order, so what is shown at this button may be another button's macro, or nothing the
// device holds. Like an unreadable entry, it is no reason to change the device.
struct NotReadEntry {
    int layer = 0;
    int button = 0;
    QString reason; // why the entry cannot be taken as the device's

    bool operator==(const NotReadEntry& other) const = default;
};

// The Pro device's on-board table: layers by layer number, each a map of buttons, both in the
// order of the device's document.
class OnboardConfig : public InsertionOrderedMap<int, OnboardLayer> {
public:
    QList<UnreadableEntry> unreadable;
    QList<NotReadEntry> not_read;

    const UnreadableEntry* find_unreadable(int layer, int button) const {
        return find_mark(unreadable, layer, button);
    }
    const NotReadEntry* find_not_read(int layer, int button) const {
        return find_mark(not_read, layer, button);
    }
    // True when a write-back must leave this entry as the device holds it: the table does not
    // say what the device holds there.
    bool is_kept(int layer, int button) const {
        return find_unreadable(layer, button) || find_not_read(layer, button);
    }

    bool operator==(const OnboardConfig& other) const = default;

private:
    template <typename Mark>
    static const Mark* find_mark(const QList<Mark>& marks, int layer, int button) {
        for (const Mark& e : marks) {
            if (e.layer == layer && e.button == button)
                return &e;
        }
        return nullptr;
    }
};

Q_DECLARE_METATYPE(OnboardConfig)
Q_DECLARE_METATYPE(std::optional<OnboardConfig>)

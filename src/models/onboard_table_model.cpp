#include "models/onboard_table_model.h"

#include "utils/constants.h"

OnboardTableModel::OnboardTableModel(const std::optional<OnboardConfig>& initial)
    : m_has_table(initial && !initial->isEmpty()) {
    if (!m_has_table) {
        // Nothing says what the device holds on these buttons: the editor starts empty, and
        // only what the user puts here may go out.
        Layer layer{0, {}};
        for (int b = 0; b < EXPECTED_BUTTONS_PER_LAYER; ++b) {
            Entry entry;
            entry.button = b;
            entry.not_read =
                NotReadEntry{0, b, QStringLiteral("no table was read from the keypad")};
            layer.entries.append(entry);
        }
        m_layers.append(layer);
        return;
    }
    for (const auto& [number, buttons] : *initial) {
        Layer layer{number, {}};
        for (const auto& [button, action] : buttons) {
            Entry entry;
            entry.button = button;
            entry.loaded = action;
            entry.action = action;
            if (const UnreadableEntry* mark = initial->find_unreadable(number, button))
                entry.unreadable = *mark;
            if (const NotReadEntry* mark = initial->find_not_read(number, button))
                entry.not_read = *mark;
            if (!entry.kept())
                entry.on_device = action;
            layer.entries.append(entry);
        }
        m_layers.append(layer);
    }
}

OnboardTableModel::Entry* OnboardTableModel::find(int layer, int button) {
    for (Layer& l : m_layers) {
        if (l.number != layer)
            continue;
        for (Entry& e : l.entries) {
            if (e.button == button)
                return &e;
        }
    }
    return nullptr;
}

const OnboardTableModel::Entry* OnboardTableModel::entry(int layer, int button) const {
    return const_cast<OnboardTableModel*>(this)->find(layer, button);
}

void OnboardTableModel::set_action(int layer, int button, const Action& action) {
    if (Entry* e = find(layer, button)) {
        e->action = action;
        e->edited = true;
    }
}

int OnboardTableModel::count(bool (Entry::*holds)() const) const {
    int count = 0;
    for (const Layer& layer : m_layers)
        for (const Entry& e : layer.entries)
            count += (e.*holds)() ? 1 : 0;
    return count;
}

OnboardConfig OnboardTableModel::edited_config() const {
    OnboardConfig config;
    for (const Layer& layer : m_layers) {
        OnboardLayer buttons;
        for (const Entry& e : layer.entries) {
            buttons.insert(e.button, e.action);
            if (!e.kept())
                continue;
            if (e.unreadable)
                config.unreadable.append(*e.unreadable);
            if (e.not_read)
                config.not_read.append(*e.not_read);
        }
        config.insert(layer.number, buttons);
    }
    return config;
}

QList<OnboardTableModel::Write> OnboardTableModel::write_back_plan(const OnboardConfig& config) {
    QList<Write> plan;
    for (const auto& [layer, buttons] : config) {
        for (const auto& [button, action] : buttons) {
            if (!config.is_kept(layer, button))
                plan.append({layer, button, action});
        }
    }
    return plan;
}

void OnboardTableModel::mark_written(const OnboardConfig& written) {
    for (const Write& w : write_back_plan(written)) {
        if (Entry* e = find(w.layer, w.button))
            e->on_device = w.action;
    }
}

// The Pro keypad's reply to "GET_MACROS", as the editor takes it: any text gives a table or none,
// every layer of a table has its buttons 0 to N-1, every mark names one of its entries, and a
// write-back of the untouched table sends exactly the entries that are not kept, while one of a
// table whose every entry was edited sends them all.
#include "fuzz_support.h"
#include "models/onboard_table_model.h"
#include "services/onboard_config_parser.h"
#include "utils/constants.h"

#include <QtGlobal>

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

qsizetype entry_count(const OnboardConfig& table) {
    qsizetype count = 0;
    for (const auto& [layer, buttons] : table)
        count += buttons.size();
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The parser logs every failure with the whole text; that is no finding.
    static const QtMessageHandler previous = qInstallMessageHandler(quiet);
    (void)previous;
    const QString text = QString::fromUtf8(fuzz::bytes_of(data, size));
    const std::optional<OnboardConfig> table = OnboardConfigParser().parse(text);

    OnboardTableModel model(table);
    if (!table || table->isEmpty()) {
        fuzz::require(model.write_back_plan().isEmpty(), "no table: nothing goes out unedited");
        return 0;
    }
    for (const auto& [layer, buttons] : *table) {
        fuzz::require(buttons.size() == EXPECTED_BUTTONS_PER_LAYER, "layers are full");
        for (int b = 0; b < EXPECTED_BUTTONS_PER_LAYER; ++b)
            fuzz::require(buttons.contains(b), "buttons are numbered 0 to N-1");
    }
    for (const UnreadableEntry& e : table->unreadable)
        fuzz::require(table->find(e.layer) && table->find(e.layer)->contains(e.button),
                      "an unreadable mark names an entry");
    for (const NotReadEntry& e : table->not_read)
        fuzz::require(table->find(e.layer) && table->find(e.layer)->contains(e.button),
                      "a not-read mark names an entry");

    fuzz::require(model.edited_config() == *table, "an untouched table comes back as it came");
    const QList<OnboardTableModel::Write> plan = model.write_back_plan();
    qsizetype kept = 0;
    for (const auto& [layer, buttons] : *table)
        for (const auto& [button, action] : buttons)
            kept += table->is_kept(layer, button) ? 1 : 0;
    fuzz::require(plan.size() + kept == entry_count(*table), "the plan leaves out the kept");
    for (const OnboardTableModel::Write& w : plan)
        fuzz::require(!table->is_kept(w.layer, w.button), "no kept entry goes out");
    fuzz::require(model.unwritten_count() == 0, "an untouched table is on the keypad");

    for (const auto& [layer, buttons] : *table)
        for (const auto& [button, action] : buttons)
            model.set_action(layer, button, action);
    fuzz::require(model.write_back_plan().size() == entry_count(*table),
                  "every edited entry goes out");
    return 0;
}

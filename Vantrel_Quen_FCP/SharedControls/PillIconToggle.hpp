#pragma once

#include "Vantrel_Quen_FCP/SharedControls/PillRow.hpp"

#include <QString>

namespace vantrel {

template <typename T>
struct PillIconOption {
    QString label;
    QString systemImage;
    T value;
};

// Pills showing a symbol and a label each, in the primary style when selected and the secondary
// style otherwise. Options whose value is disabled are dimmed to 35 % and ignore clicks, yet show
// filled when the owner selects one. The choice goes out through the owner's callback, which runs
// only while the toggle exists. Main thread.
class PillIconToggle : public PillRow {
public:
    template <typename T>
    static PillIconToggle* make(std::vector<PillIconOption<T>> options, T selection,
                                std::function<void(const T&)> onChange, std::vector<T> disabledValues = {},
                                QWidget* parent = nullptr) {
        std::vector<T> values;
        std::vector<std::pair<QString, QString>> looks;
        for (auto& option : options) {
            values.push_back(option.value);
            looks.emplace_back(option.label, option.systemImage);
        }
        auto choices =
            std::make_unique<QVChoiceValues<T>>(std::move(values), std::move(selection), std::move(onChange));
        auto disabled = choices->flagsFor(disabledValues);
        return new PillIconToggle(std::move(choices), std::move(disabled), looks, parent);
    }

    template <typename T>
    void setSelection(T selection) {
        dynamic_cast<QVChoiceValues<T>&>(mutableModel().choices()).setSelection(std::move(selection));
        refresh();
    }
    template <typename T>
    void setDisabledValues(const std::vector<T>& disabledValues) {
        mutableModel().setDisabled(dynamic_cast<QVChoiceValues<T>&>(mutableModel().choices()).flagsFor(disabledValues));
        refresh();
    }

private:
    PillIconToggle(std::unique_ptr<QVChoiceSelection> choices, std::vector<bool> disabled,
                   const std::vector<std::pair<QString, QString>>& looks, QWidget* parent);
};

}  // namespace vantrel

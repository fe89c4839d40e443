#pragma once

#include "Vantrel_Quen_FCP/SharedControls/PillRow.hpp"

#include <QColor>
#include <QString>

#include <optional>

namespace vantrel {

template <typename T>
struct PillOption {
    QString label;
    T value;
    QString icon = {};                           // empty: the label alone
    std::optional<QColor> color = std::nullopt;  // the selected tint; the accent colour when absent
};

// Small pills showing a label with an optional symbol; the selected pill takes its option's tint
// (text, symbol and a 15 % capsule), the others the secondary colour. The choice goes out through
// the owner's callback, which runs only while the toggle exists. Main thread.
class PillToggle : public PillRow {
public:
    template <typename T>
    static PillToggle* make(std::vector<PillOption<T>> options, T selection, std::function<void(const T&)> onChange,
                            QWidget* parent = nullptr) {
        std::vector<T> values;
        std::vector<Look> looks;
        for (auto& option : options) {
            values.push_back(option.value);
            looks.push_back({option.label, option.icon, option.color});
        }
        return new PillToggle(
            std::make_unique<QVChoiceValues<T>>(std::move(values), std::move(selection), std::move(onChange)), looks,
            parent);
    }

    // The plain form: labels and values, no symbols, the accent tint.
    template <typename T>
    static PillToggle* make(std::vector<std::pair<QString, T>> labelled, T selection,
                            std::function<void(const T&)> onChange, QWidget* parent = nullptr) {
        std::vector<PillOption<T>> options;
        for (auto& [label, value] : labelled) {
            options.push_back({label, value});
        }
        return make<T>(std::move(options), std::move(selection), std::move(onChange), parent);
    }

    template <typename T>
    void setSelection(T selection) {
        dynamic_cast<QVChoiceValues<T>&>(mutableModel().choices()).setSelection(std::move(selection));
        refresh();
    }

    struct Look {
        QString label;
        QString icon;
        std::optional<QColor> color;
    };

private:
    PillToggle(std::unique_ptr<QVChoiceSelection> choices, const std::vector<Look>& looks, QWidget* parent);
};

}  // namespace vantrel

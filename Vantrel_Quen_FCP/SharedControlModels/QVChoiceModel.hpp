#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vantrel {

// The choices of a selection control (dropdown, pill toggle) and which one is chosen, with the
// values' type hidden so one widget serves every value type. An option is selected when its value
// equals the current selection; several are when options repeat a value. Main thread.
class QVChoiceSelection {
public:
    virtual ~QVChoiceSelection() = default;
    virtual std::size_t count() const = 0;
    virtual bool isSelected(std::size_t index) const = 0;
    // The first option, in order, whose value is the selection; nothing when none is.
    std::optional<std::size_t> firstSelected() const {
        for (std::size_t index = 0; index < count(); ++index) {
            if (isSelected(index)) {
                return index;
            }
        }
        return std::nullopt;
    }
    // Makes the option's value the selection and tells the owner, also when it already was.
    // An index past the end does nothing.
    virtual void choose(std::size_t index) = 0;
};

// The choices over values of one type T (compared with ==). The selection flows in through
// setSelection() and out through onChange, which the owner of the value gives.
template <typename T>
class QVChoiceValues final : public QVChoiceSelection {
public:
    QVChoiceValues(std::vector<T> values, T selection, std::function<void(const T&)> onChange)
        : values_(std::move(values)), selection_(std::move(selection)), onChange_(std::move(onChange)) {}

    std::size_t count() const override { return values_.size(); }
    bool isSelected(std::size_t index) const override { return index < values_.size() && values_[index] == selection_; }
    void choose(std::size_t index) override {
        if (index >= values_.size()) {
            return;
        }
        selection_ = values_[index];
        if (onChange_) {
            onChange_(selection_);
        }
    }

    const std::vector<T>& values() const { return values_; }
    const T& selection() const { return selection_; }
    void setSelection(T selection) { selection_ = std::move(selection); }

    // For each value, whether it is in `subset`: how a set of values becomes per-option flags.
    std::vector<bool> flagsFor(const std::vector<T>& subset) const {
        std::vector<bool> flags;
        for (const T& value : values_) {
            flags.push_back(std::find(subset.begin(), subset.end(), value) != subset.end());
        }
        return flags;
    }

private:
    std::vector<T> values_;
    T selection_;
    std::function<void(const T&)> onChange_;
};

// The dropdown: a closed control showing the first selected option, and a list that opens on a
// click. The list closes on a second click, when a row is chosen (after writing the selection),
// when the system dismisses it, and when the control moves up or down in its window.
class QVDropdownModel {
public:
    explicit QVDropdownModel(std::unique_ptr<QVChoiceSelection> choices) : choices_(std::move(choices)) {}

    QVChoiceSelection& choices() { return *choices_; }
    const QVChoiceSelection& choices() const { return *choices_; }
    bool isOpen() const { return isOpen_; }

    // The option whose label and icon the closed control shows.
    std::optional<std::size_t> shownOption() const { return choices_->firstSelected(); }
    bool isRowTinted(std::size_t index) const { return choices_->isSelected(index); }

    void clickControl() { isOpen_ = !isOpen_; }
    void clickRow(std::size_t index) {
        choices_->choose(index);
        isOpen_ = false;
    }
    void dismissedBySystem() { isOpen_ = false; }
    // The control's top edge in window coordinates; the first report only records it.
    void controlMovedTo(double windowY) {
        if (lastWindowY_ && *lastWindowY_ != windowY && isOpen_) {
            isOpen_ = false;
        }
        lastWindowY_ = windowY;
    }

private:
    std::unique_ptr<QVChoiceSelection> choices_;
    bool isOpen_ = false;
    std::optional<double> lastWindowY_;
};

// A row of pills of which one is chosen; some options may be disabled (drawn dimmed, not
// clickable), yet still shown filled when the owner selects one of them.
class QVPillModel {
public:
    explicit QVPillModel(std::unique_ptr<QVChoiceSelection> choices, std::vector<bool> disabled = {})
        : choices_(std::move(choices)), disabled_(std::move(disabled)) {}

    QVChoiceSelection& choices() { return *choices_; }
    std::size_t count() const { return choices_->count(); }
    bool isSelected(std::size_t index) const { return choices_->isSelected(index); }
    bool isDisabled(std::size_t index) const { return index < disabled_.size() && disabled_[index]; }
    void setDisabled(std::vector<bool> disabled) { disabled_ = std::move(disabled); }

    // A click on an enabled pill chooses it; a click on a disabled pill does nothing.
    void click(std::size_t index) {
        if (!isDisabled(index)) {
            choices_->choose(index);
        }
    }

private:
    std::unique_ptr<QVChoiceSelection> choices_;
    std::vector<bool> disabled_;
};

}  // namespace vantrel

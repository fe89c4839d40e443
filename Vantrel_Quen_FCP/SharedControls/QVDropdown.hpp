#pragma once

#include "Platform/UI/Popover.hpp"
#include "Vantrel_Quen_FCP/SharedControlModels/QVChoiceModel.hpp"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantrel {

// One choice of a dropdown: the value it stands for, its label (shown as given) and an optional
// symbol before it, in its own colour or the secondary colour.
template <typename T>
struct QVDropdownItem {
    T value;
    QString label;
    QString icon = {};
    std::optional<QColor> color = std::nullopt;
};

// The extension's compact selection control: a 23-point high panel showing the current choice and
// an up-and-down chevron; a click opens a list of every choice under it with the current one
// tinted, and a click on a choice selects it and closes the list. Scrolling the control up or down
// closes an open list.
//
// It owns its model; the selection goes out through the owner's callback, which runs only while
// the dropdown exists. Main thread.
class QVDropdown : public QWidget {
    Q_OBJECT
public:
    struct ItemLook {
        QString label;
        QString icon;  // empty: no symbol
        std::optional<QColor> color;
    };

    QVDropdown(std::unique_ptr<QVChoiceSelection> choices, std::vector<ItemLook> looks, QWidget* parent = nullptr);

    template <typename T>
    static QVDropdown* make(std::vector<QVDropdownItem<T>> items, T selection, std::function<void(const T&)> onChange,
                            QWidget* parent = nullptr) {
        std::vector<T> values;
        std::vector<ItemLook> looks;
        for (auto& item : items) {
            values.push_back(item.value);
            looks.push_back({item.label, item.icon, item.color});
        }
        return new QVDropdown(
            std::make_unique<QVChoiceValues<T>>(std::move(values), std::move(selection), std::move(onChange)),
            std::move(looks), parent);
    }

    // The owner's selection flows in. T must be the type the dropdown was made with.
    template <typename T>
    void setSelection(T selection) {
        dynamic_cast<QVChoiceValues<T>&>(model_.choices()).setSelection(std::move(selection));
        refresh();
    }

    const QVDropdownModel& model() const { return model_; }
    // The open list's window; nothing while closed.
    Popover* popover() const { return popover_; }

    QSize sizeHint() const override;

    static constexpr int kHeight = 23;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void syncList();
    void watchAncestors();
    void reportWindowPosition();

    QVDropdownModel model_;
    std::vector<ItemLook> looks_;
    QPointer<Popover> popover_;
    std::vector<QPointer<QWidget>> watchedAncestors_;
};

}  // namespace vantrel

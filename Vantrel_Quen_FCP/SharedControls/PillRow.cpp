/*
 * Keeps a row of buttons in step with a choice model. A click goes to the model by the pill's
 * index, and refresh then copies the selected and disabled flags back to every pill, so the
 * buttons hold no state of their own.
 */
#include "Vantrel_Quen_FCP/SharedControls/PillRow.hpp"

#include "Platform/UI/Palette.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace vantrel {

PillRow::PillRow(std::unique_ptr<QVChoiceSelection> choices, std::vector<bool> disabled, int spacing, int padding,
                 QWidget* parent)
    : QWidget(parent), model_(std::move(choices), std::move(disabled)), layout_(new QHBoxLayout(this)) {
    layout_->setContentsMargins(padding, padding, padding, padding);
    layout_->setSpacing(spacing);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PillRow::addPill(QAbstractButton* pill) {
    // The index is taken before the push and captured by value, which ties this pill to the option
    // at the same position in the model.
    const std::size_t index = pills_.size();
    pills_.push_back(pill);
    layout_->addWidget(pill, 0, Qt::AlignVCenter);
    connect(pill, &QAbstractButton::clicked, this, [this, index] {
        model_.click(index);
        // The result is read back from the model, so the pills are right whether or not the click
        // changed the choice.
        refresh();
    });
    refresh();
}

void PillRow::refresh() {
    for (std::size_t index = 0; index < pills_.size(); ++index) {
        pills_[index]->setChecked(model_.isSelected(index));
        pills_[index]->setEnabled(!model_.isDisabled(index));
        pills_[index]->update();
    }
}

void PillRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    // Half the height as radius makes the ends full half circles.
    const double radius = height() / 2.0;
    capsule.addRoundedRect(rect(), radius, radius);
    painter.fillPath(capsule, Palette::white(0.08));
}

}  // namespace vantrel

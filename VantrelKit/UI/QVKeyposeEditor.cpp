/*
 * Edits one keypose of the lanes model through fields that are built to fit its lane. rebuild
 * makes the fields for the current keypose and fill puts the model's values into them; showKeypose
 * tries fill alone first and falls back to rebuild. Edits go back through writeValues and
 * writeInterval, which do nothing while filling_ is set, so loading values is not mistaken for
 * editing. The keypose is held as lane and keypose indices, which is why they are checked against
 * the timeline before they are used.
 */
#include "VantrelKit/UI/QVKeyposeEditor.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Platform/UI/Palette.hpp"
#include "VantrelKit/QVEasing.hpp"
#include "VantrelKit/UI/QVIntervalCurveView.hpp"
#include "VantrelKit/UI/QVLaneValueField.hpp"

namespace vantrel {

namespace {

QString timeText(double fraction, double clipDurationSeconds) {
    // The time is a fraction of the clip. 0.25 of an 8 second clip reads "2.00 s"; with no known
    // duration it reads "25.0 %".
    if (clipDurationSeconds > 0) {
        return QVKeyposeEditor::tr("Keypose at %1 s").arg(fraction * clipDurationSeconds, 0, 'f', 2);
    }
    return QVKeyposeEditor::tr("Keypose at %1 %").arg(fraction * 100, 0, 'f', 1);
}

}  // namespace

QVKeyposeEditor::QVKeyposeEditor(QVTimelineLanesModel& model, QVTimelineLanesModel::KeyposeRef keypose,
                                 double clipDurationSeconds, QWidget* parent)
    : QWidget(parent), model_(model), keypose_(keypose), clipDurationSeconds_(clipDurationSeconds) {
    setObjectName("QVKeyposeEditor");
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->setSpacing(8);
    title_ = new QLabel(this);
    title_->setFont(Palette::systemFont(Palette::kSystemFontSize, QFont::DemiBold));
    layout->addWidget(title_);
    valuesBox_ = new QWidget(this);
    new QFormLayout(valuesBox_);
    valuesBox_->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(valuesBox_);

    intervalBox_ = new QWidget(this);
    auto* intervalLayout = new QVBoxLayout(intervalBox_);
    intervalLayout->setContentsMargins(0, 4, 0, 0);
    intervalLayout->setSpacing(6);
    auto* intervalTitle = new QLabel(tr("Interval to the next keypose"), intervalBox_);
    intervalTitle->setFont(Palette::systemFont(Palette::kCaptionFontSize));
    intervalTitle->setStyleSheet(QString("color: %1").arg(Palette::secondary().name(QColor::HexArgb)));
    intervalLayout->addWidget(intervalTitle);
    curvePicker_ = new QComboBox(intervalBox_);
    for (int curve = 0; curve < kQVEasingCurveCount; ++curve) {
        // The curve number is stored as the item's data, which writeInterval reads back; it also
        // equals the item's index, which fill relies on.
        curvePicker_->addItem(QString::fromStdString(QVEasingCurveDisplayName(curve)), curve);
    }
    intervalLayout->addWidget(curvePicker_);
    holdToggle_ = new QCheckBox(tr("Hold the value"), intervalBox_);
    intervalLayout->addWidget(holdToggle_);
    curveView_ = new QVIntervalCurveView(intervalBox_);
    intervalLayout->addWidget(curveView_, 0, Qt::AlignHCenter);
    layout->addWidget(intervalBox_);
    // Connected after the items are added, because the first addItem changes the current index and
    // would already call writeInterval.
    connect(curvePicker_, &QComboBox::currentIndexChanged, this, [this] { writeInterval(); });
    connect(holdToggle_, &QCheckBox::toggled, this, [this] { writeInterval(); });
    rebuild();
}

void QVKeyposeEditor::showKeypose(QVTimelineLanesModel::KeyposeRef keypose) {
    // The comparison comes first, so fill is not run on the old keypose when another one is asked
    // for.
    if (keypose == keypose_ && fill()) return;
    keypose_ = keypose;
    rebuild();
}

void QVKeyposeEditor::rebuild() {
    auto* form = static_cast<QFormLayout*>(valuesBox_->layout());
    while (form->rowCount() > 0) form->removeRow(0);
    valueFields_.clear();
    valueSlider_ = nullptr;
    shownLaneKey_.clear();
    const auto& lanes = model_.timeline().lanes;
    // Indices that no longer fit the timeline leave the form empty and shownLaneKey_ blank; fill
    // then shows "No keypose".
    if (keypose_.lane < lanes.size() && keypose_.keypose < lanes[keypose_.lane].keyposes.size()) {
        const QVLane& lane = lanes[keypose_.lane];
        const std::vector<double>& values = lane.keyposes[keypose_.keypose].values;
        shownLaneKey_ = lane.key;
        for (std::size_t c = 0; c < values.size(); ++c) {
            auto* field = QVMakeLaneValueField(lane, c, values[c], valuesBox_);
            const QString name = QVLaneComponentName(lane, c, values.size());
            valueSlider_ = QVLaneValueSlider::makeForField(lane, values.size(), *field, model_, valuesBox_);
            // With a slider, both widgets move into one holder, which forms a single row and is
            // deleted as a whole. Without one, the field is the row.
            if (valueSlider_) {
                auto* pair = new QWidget(valuesBox_);
                auto* row = new QHBoxLayout(pair);
                row->setContentsMargins(0, 0, 0, 0);
                row->setSpacing(4);
                valueSlider_->setParent(pair);
                field->setParent(pair);
                field->setFixedWidth(72);
                row->addWidget(valueSlider_, 1);
                row->addWidget(field);
                form->addRow(name, pair);
            } else {
                form->addRow(name, field);
            }
            // Connected once the field has its starting value, so creating it writes nothing.
            connect(field, &QDoubleSpinBox::valueChanged, this, [this] { writeValues(); });
            valueFields_.push_back(field);
        }
    }
    fill();
    adjustSize();
}

// Returns false before it changes a widget, so the caller can rebuild from a consistent state.
bool QVKeyposeEditor::fill() {
    const auto& lanes = model_.timeline().lanes;
    const bool valid = keypose_.lane < lanes.size() && keypose_.keypose < lanes[keypose_.lane].keyposes.size();
    if (!valid) {
        // Fields are still there for a keypose that is gone: rebuild must remove them first. Its
        // own call to fill then finds none and gets past this line.
        if (!valueFields_.empty()) return false;
        title_->setText(tr("No keypose"));
        intervalBox_->hide();
        return true;
    }
    const QVLane& lane = lanes[keypose_.lane];
    const QVKeyPose& keypose = lane.keyposes[keypose_.keypose];
    // The same indices can point at another lane after the timeline changed, so the lane's key is
    // compared as well as the number of values.
    if (lane.key != shownLaneKey_ || keypose.values.size() != valueFields_.size()) return false;
    // Each setValue below emits valueChanged. Without the flag, the first of several fields would
    // write its new value together with the others' old ones.
    filling_ = true;
    title_->setText(QString::fromStdString(lane.label) + QStringLiteral(" · ") +
                    timeText(keypose.time, clipDurationSeconds_));
    for (std::size_t c = 0; c < valueFields_.size(); ++c) {
        valueFields_[c]->setValue(keypose.values[c]);
        valueFields_[c]->setEnabled(!lane.locked);
    }
    if (valueSlider_) valueSlider_->setEnabled(!lane.locked);
    // Empty when the keypose has no interval to show, and then the whole box is hidden.
    const auto interval = model_.interval(keypose_);
    intervalBox_->setVisible(interval.has_value());
    if (interval) {
        // A curve number outside the list shows as its nearest end, so -1 selects item 0. The
        // model keeps its number until the next interval edit, which stores the picker's choice.
        curvePicker_->setCurrentIndex(std::clamp(interval->curve, 0, kQVEasingCurveCount - 1));
        holdToggle_->setChecked(interval->endpointsLinked);
        curvePicker_->setEnabled(!interval->endpointsLinked && !lane.locked);
        holdToggle_->setEnabled(!lane.locked);
        curveView_->setInterval(*interval);
    }
    filling_ = false;
    return true;
}

void QVKeyposeEditor::writeValues() {
    if (filling_) return;
    std::vector<double> values;
    // All components are sent together, whichever field changed, in the order the fields were
    // built.
    for (auto* field : valueFields_) values.push_back(field->value());
    model_.setKeyposeValues(keypose_, std::move(values));
}

void QVKeyposeEditor::writeInterval() {
    if (filling_) return;
    // Starts from the model's current interval, so that what has no control here, such as
    // intensity and frequency, is kept.
    auto interval = model_.interval(keypose_);
    if (!interval) return;
    interval->curve = curvePicker_->currentData().toInt();
    interval->endpointsLinked = holdToggle_->isChecked();
    // The picker and picture follow only when the model accepts the change. Holding disables the
    // picker but leaves its curve selected, so ending the hold brings that curve back.
    if (model_.setInterval(keypose_, *interval)) {
        curvePicker_->setEnabled(!interval->endpointsLinked);
        curveView_->setInterval(*interval);
    }
}

}  // namespace vantrel

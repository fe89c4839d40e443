/*
 * Builds the widgets that edit one component of a lane's value: a spin box, a name for it, a
 * checkable pill and a slider bound to the spin box. The spin box holds the value, while the
 * slider holds a whole step from 0 to kSteps and converts through its range. A moved knob writes
 * the field, and the field's change signal then places the knob again with the slider's signals
 * blocked, which ends the loop. The slider keeps plain references to the field and the model, so
 * both must be there whenever its signals fire.
 */
#include "VantrelKit/UI/QVLaneValueField.hpp"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "VantrelKit/QVTimelineLanesModel.hpp"

namespace vantrel {

QDoubleSpinBox* QVMakeLaneValueField(const QVLane& lane, std::size_t component, double value, QWidget* parent) {
    auto* field = new QDoubleSpinBox(parent);
    // Decimals come first because the spin box rounds its bounds and value to them. At Qt's
    // default of two decimals, 0.125 would not survive setValue.
    field->setDecimals(lane.integerValued ? 0 : 3);
    // A component past the end of the bounds list gets one million either way. The range must be
    // set before the value, since setValue clamps to it: under Qt's default maximum of 99.99, a
    // value of 250 would be cut.
    const double low = component < lane.componentMin.size() ? lane.componentMin[component] : -1e6;
    const double high = component < lane.componentMax.size() ? lane.componentMax[component] : 1e6;
    field->setRange(low, high);
    // A positive scrub step wins for integer lanes too. Otherwise the arrows move by 1 or by 0.01.
    field->setSingleStep(lane.scrubStep > 0 ? lane.scrubStep : lane.integerValued ? 1 : 0.01);
    field->setValue(value);
    field->setEnabled(!lane.locked);
    // A typed number is one edit, taken on Return or when the field loses the keyboard: "100" is not
    // written as 1, then 10, then 100. The arrows, the wheel and the slider still write at once.
    field->setKeyboardTracking(false);
    // The unit follows a space, as in "12 deg"; the empty check avoids a suffix that is just the
    // space.
    if (component < lane.componentUnits.size() && !lane.componentUnits[component].empty()) {
        field->setSuffix(QString::fromStdString(" " + lane.componentUnits[component]));
    }
    return field;
}

QString QVLaneComponentName(const QVLane& lane, std::size_t component, std::size_t componentCount) {
    // A label is returned even when it is empty; the fallback names serve components past the end
    // of the list.
    if (component < lane.componentLabels.size()) return QString::fromStdString(lane.componentLabels[component]);
    if (componentCount == 1) return QCoreApplication::translate("QVLaneValueField", "Value");
    return QCoreApplication::translate("QVLaneValueField", "Value %1").arg(component + 1);
}

QToolButton* QVMakePillButton(const QString& text, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return button;
}

std::optional<std::pair<double, double>> QVLaneValueSlider::rangeFor(const QVLane& lane, std::size_t componentCount) {
    if (componentCount != 1 || lane.isToggle || !lane.choiceLabels.empty() || lane.valueType == kQVValueTypeColor) {
        return std::nullopt;
    }
    // Picks each end by itself, so a finite slider minimum can pair with a component maximum. An
    // infinite or NaN slider bound falls through to the component's bound.
    const auto end = [](const std::vector<double>& slider, const std::vector<double>& component) -> std::optional<double> {
        if (!slider.empty() && std::isfinite(slider[0])) return slider[0];
        if (!component.empty() && std::isfinite(component[0])) return component[0];
        return std::nullopt;
    };
    const auto low = end(lane.sliderMin, lane.componentMin);
    const auto high = end(lane.sliderMax, lane.componentMax);
    // Equal or reversed ends give no slider: the step and position conversions divide by high
    // minus low.
    if (!low || !high || !(*high > *low)) return std::nullopt;
    return std::pair(*low, *high);
}

QVLaneValueSlider* QVLaneValueSlider::makeForField(const QVLane& lane, std::size_t componentCount, QDoubleSpinBox& field,
                                                   QVTimelineLanesModel& model, QWidget* parent) {
    const auto range = rangeFor(lane, componentCount);
    if (!range) return nullptr;
    auto* slider = new QVLaneValueSlider(*range, field, model, parent);
    slider->setEnabled(!lane.locked);
    return slider;
}

void QVLaneValueSlider::endDragsIn(const QWidget& content) {
    for (QVLaneValueSlider* slider : content.findChildren<QVLaneValueSlider*>()) {
        // setSliderDown(false) emits sliderReleased, so the model's onDragEnd runs just as on a
        // real release.
        if (slider->isSliderDown()) slider->setSliderDown(false);
    }
}

QVLaneValueSlider::QVLaneValueSlider(std::pair<double, double> range, QDoubleSpinBox& field, QVTimelineLanesModel& model,
                                     QWidget* parent)
    : QSlider(Qt::Horizontal, parent), range_(range), field_(field) {
    setObjectName("QVLaneValueSlider");
    setRange(0, kSteps);
    // The knob is placed before the signals are connected, so building the slider does not write a
    // rounded value back into the field.
    setValue(stepForValue(field.value()));
    connect(&field, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        // Without the block, a typed 1.234 on a range of 0 to 10 would become step 123 and come
        // back into the field as 1.23.
        const QSignalBlocker block(this);
        setValue(stepForValue(value));
    });
    connect(this, &QSlider::valueChanged, this, [this](int step) {
        // On a range of 0 to 10, step 250 writes 2.5. A whole-number field turns step 260 into 3,
        // and if that changes its value, its signal moves the knob on to step 300.
        field_.setValue(range_.first + (range_.second - range_.first) * step / kSteps);
    });
    // Presses and releases come while the slider shows in its popover, when the lanes view and its
    // model are there (the popover outlives the model only while the lanes view is destroyed).
    connect(this, &QSlider::sliderPressed, this, [&model] {
        if (model.onDragBegin) model.onDragBegin();
    });
    connect(this, &QSlider::sliderReleased, this, [&model] {
        if (model.onDragEnd) model.onDragEnd();
    });
}

int QVLaneValueSlider::stepForValue(double value) const {
    // On a range of -1 to 1, the value 0.5 is the fraction 0.75, hence step 750. Values outside
    // the range rest at the nearer end.
    const double fraction = (value - range_.first) / (range_.second - range_.first);
    return static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * kSteps));
}

double QVLaneValueSlider::laneValue() const { return field_.value(); }

void QVLaneValueSlider::setLaneValue(double value) {
    // The field keeps every digit; the knob shows the nearest step.
    field_.setValue(value);
}

QRect QVLaneValueSlider::trackRect() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
}

QRect QVLaneValueSlider::knobRect() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

double QVLaneValueSlider::xForValue(double value) const {
    // The knob's centre runs from half a knob inside the groove's left end to half a knob inside
    // its right end.
    const QRect track = trackRect();
    const double knob = knobRect().width();
    const double fraction = std::clamp((value - range_.first) / (range_.second - range_.first), 0.0, 1.0);
    // With a groove 200 wide starting at 0 and a knob 20 wide, the middle value lies at 10 + 0.5 *
    // 180 = 100.
    return track.x() + knob / 2 + fraction * (track.width() - knob);
}

double QVLaneValueSlider::valueForX(double x) const {
    const QRect track = trackRect();
    const double knob = knobRect().width();
    const double span = track.width() - knob;
    // The inverse of xForValue: x 100 in that groove gives 90 / 180 = 0.5. A groove no wider than
    // the knob leaves no travel, so the low end is returned instead of dividing by zero.
    const double fraction = span > 0 ? std::clamp((x - track.x() - knob / 2) / span, 0.0, 1.0) : 0.0;
    return range_.first + fraction * (range_.second - range_.first);
}

}  // namespace vantrel

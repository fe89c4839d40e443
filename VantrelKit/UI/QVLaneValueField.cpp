#include "VantrelKit/UI/QVLaneValueField.hpp"

#include <QCoreApplication>
#include <QDoubleSpinBox>

namespace vantrel {

QDoubleSpinBox* QVMakeLaneValueField(const QVLane& lane, std::size_t component, double value, QWidget* parent) {
    auto* field = new QDoubleSpinBox(parent);
    field->setDecimals(lane.integerValued ? 0 : 3);
    const double low = component < lane.componentMin.size() ? lane.componentMin[component] : -1e6;
    const double high = component < lane.componentMax.size() ? lane.componentMax[component] : 1e6;
    field->setRange(low, high);
    field->setSingleStep(lane.scrubStep > 0 ? lane.scrubStep : lane.integerValued ? 1 : 0.01);
    field->setValue(value);
    field->setEnabled(!lane.locked);
    if (component < lane.componentUnits.size() && !lane.componentUnits[component].empty()) {
        field->setSuffix(QString::fromStdString(" " + lane.componentUnits[component]));
    }
    return field;
}

QString QVLaneComponentName(const QVLane& lane, std::size_t component, std::size_t componentCount) {
    if (component < lane.componentLabels.size()) return QString::fromStdString(lane.componentLabels[component]);
    if (componentCount == 1) return QCoreApplication::translate("QVLaneValueField", "Value");
    return QCoreApplication::translate("QVLaneValueField", "Value %1").arg(component + 1);
}

}  // namespace vantrel

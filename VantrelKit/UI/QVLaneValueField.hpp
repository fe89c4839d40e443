#pragma once

#include <QString>

#include <cstddef>

#include "VantrelKit/QVLane.hpp"

class QDoubleSpinBox;
class QWidget;

namespace vantrel {

// The number field of one value component of a lane, as the keypose and static-values popovers
// show it: the component's bounds and unit, whole numbers for an integer lane, disabled while the
// lane is locked. Main thread.
QDoubleSpinBox* QVMakeLaneValueField(const QVLane& lane, std::size_t component, double value, QWidget* parent);

// The component's name beside its field: its label, else "Value" (or "Value 2"... for several).
QString QVLaneComponentName(const QVLane& lane, std::size_t component, std::size_t componentCount);

}  // namespace vantrel

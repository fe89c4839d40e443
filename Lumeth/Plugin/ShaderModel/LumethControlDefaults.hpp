#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace vantrel {

class LumethShaderModel;

// The default values of the control a lane of base key `key` stands for in `model`, in the lane's
// layout: a scalar's value, a point's x and y, a vector's components (at most 4), a choice's index;
// a colour's declared default (else an entry of the default palette); a multiple colour's count
// ("<name> Count") or its N-th colour ("<name> N"); a gradient's stops, five numbers each. Colours
// and stops come as single-precision values. Nothing when no control matches, and nothing for a
// progress control, whose lane has no default of its own. Pure; any thread.
std::optional<std::vector<double>> LumethControlDefaultValues(const LumethShaderModel& model, std::string_view key);

}  // namespace vantrel

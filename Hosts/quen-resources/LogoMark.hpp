#pragma once

#include "Platform/Graphics/VectorCanvas.hpp"

#include <cstdint>

namespace vantrel {

// The product's mark, drawn from its vector outline into a square picture of `size` pixels (at
// least 16): a rounded indigo tile holding a white chevron, the "V" of the name, over three sound
// bars. The root view shows it faintly in its header and the processing overlay turns it.
RGBAImage drawLogoMark(std::uint32_t size);

}  // namespace vantrel

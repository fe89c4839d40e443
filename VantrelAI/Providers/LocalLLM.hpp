#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// The process's local model services.
namespace LocalLLM {

// The answer without its thinking block: everything up to and including the first "</think>" goes,
// and the rest is trimmed of white space and line breaks. An answer without that closing marker
// is only trimmed, opening marker and all.
std::string stripThink(std::string_view answer);

}  // namespace LocalLLM

}  // namespace vantrel

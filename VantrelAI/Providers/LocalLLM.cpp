#include "VantrelAI/Providers/LocalLLM.hpp"

#include "Platform/Text/UnicodeText.hpp"

namespace vantrel::LocalLLM {

std::string stripThink(std::string_view answer) {
    constexpr std::string_view closing = "</think>";
    if (auto found = answer.find(closing); found != std::string_view::npos) {
        answer.remove_prefix(found + closing.size());
    }
    return trimWhitespaceAndNewlines(answer);
}

}  // namespace vantrel::LocalLLM

#pragma once

#include <algorithm>
#include <map>
#include <regex>
#include <string>

#include "Lumeth/Plugin/OSC/LumethOSC.hpp"

// What the parts of the shader plug-in's on-screen control (LumethOSC*.cpp) share: the kit elements
// it keeps and the conversions and readings they all use.
namespace vantrel {

// The kit elements of the current tables, kept by key across rebuilds where their kind allows it.
struct LumethOSC::Elements {
    std::map<std::string, QVPositionOSC> positions;  // by lane key
    std::map<std::string, QVPointOSC> points;        // by element key: point, square, arc, hollow
    std::map<std::string, QVRingOSC> rings;
    std::map<std::string, QVBoxOSC> boxes;
    std::map<std::string, QVRotationOSC> rotations;
};

namespace LumethOSCShared {

// The viewer setting that holds the viewer's pick mode.
inline constexpr const char* kPickModeKey = "lumethViewerPickMode";

inline FxOSCPoint toFx(LumethOSCPoint p) {
    return {p.x, p.y};
}
inline LumethOSCPoint toLumeth(FxOSCPoint p) {
    return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

// Whether the source names itself a generator in exactly one "#template" line: a generator has no
// source image to compare with.
inline bool isGeneratorSource(const std::string& source) {
    if (source.find("#template") == std::string::npos)
        return false;
    static const std::regex pattern(R"(^[ \t]*//[ \t]*#template(?![-\w:])(.*)$)", std::regex::multiline);
    auto it = std::sregex_iterator(source.begin(), source.end(), pattern);
    if (it == std::sregex_iterator())
        return false;
    std::string type = (*it)[1].str();
    if (++it != std::sregex_iterator())
        return false;
    const auto first = type.find_first_not_of(" \t\r\n");
    const auto last = type.find_last_not_of(" \t\r\n");
    type = first == std::string::npos ? "" : type.substr(first, last - first + 1);
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    return type == "generator";
}

// The component of a rotate block's bound that an axis turns: the axes letters name the components
// in order; a block without letters turns its first component about z.
inline int componentForAxis(const LumethOSCBlockRuntime& block, std::int32_t axis) {
    std::string letters = block.axes;
    std::transform(letters.begin(), letters.end(), letters.begin(), [](unsigned char c) { return std::tolower(c); });
    const char wanted = axis == QVRotationOSC::x ? 'x' : axis == QVRotationOSC::y ? 'y' : 'z';
    const auto at = letters.find(wanted);
    return at == std::string::npos ? 0 : static_cast<int>(at);
}

}  // namespace LumethOSCShared

}  // namespace vantrel

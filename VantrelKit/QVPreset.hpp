#pragma once

#include <string>

namespace vantrel {

// A preset offered in a plug-in's preset list: an identifier, a display name, and what inserting
// it adds, either a payload of a named kind (for instance layers as base64 layer-blob text) or a
// timeline as JSON. Built-in presets are made by the plug-in at run time and never stored.
struct QVPreset {
    std::string identifier;
    std::string name;
    std::string payloadKind;
    std::string payloadJSON;
    std::string timelineJSON;
    bool builtin = false;
    friend bool operator==(const QVPreset&, const QVPreset&) = default;
};

}  // namespace vantrel

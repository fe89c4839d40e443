/*
 * Keeps the table of built-in shader entries and finds an entry by ID or display name. The table
 * is built on the first call from views of the shader texts and is never changed afterwards, so
 * references and pointers into it stay good while the program runs. Lookup walks the same table in
 * order and returns the first match.
 */
#include "Lumeth/Plugin/Core/LumethBuiltinEntries.hpp"

#include <algorithm>
#include <cctype>

#include "Lumeth/Plugin/Core/LumethShaderSources.hpp"

namespace vantrel {

namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values other than EOF, hence the casts to
               // unsigned char.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

const std::vector<LumethBuiltinEntry>& LumethBuiltinEntries() {
    // Thumbnail values are in the units of the control, not of the shader: uSize 56 is a
    // percentage, which the shader sees as 0.56.
    static const std::vector<LumethBuiltinEntry> entries = {
        {"builtin.plasma", "Plasma", "generator", {{"Image", LumethCustomDefaultShaderSource()}}, {}},
        {"builtin.frame",
         "Frame",
         "layout",
         {{"Image", LumethFrameShaderSource()},
          {"Common", LumethFrameCommonSource()},
          {"Buffer B", LumethFrameBufferBSource()},
          {"Buffer C", LumethFrameBufferCSource()},
          {"Buffer D", LumethFrameBufferDSource()}},
         {{"uSize", {56}},
          {"uRadius", {30}},
          {"uBorderWidth", {30}},
          {"uBorderColor", {1, 1, 1, 1}},
          {"uGlowColor", {1, 1, 1, 1}},
          {"uGlowSize", {260}},
          {"uGlowFeather", {90}},
          {"uGlowPickup", {60}},
          {"uBloom", {25}}}},
        {"builtin.magicmove",
         "Magic Move",
         "layout",
         {{"Image", LumethMagicMoveShaderSource()}, {"Buffer B", LumethMagicMoveBufferBSource()}},
         {{"uRotation", {14, -22, -9}}, {"uScale", {62, 62}}}},
        {"builtin.color-transform",
         "Color Transform",
         "color-transform",
         {{"Image", LumethColorTransformShaderSource()}},
         {}},
    };
    return entries;
}

const LumethBuiltinEntry* LumethBuiltinEntryNamed(std::string_view nameOrID) {
    for (const auto& entry : LumethBuiltinEntries()) {
        // IDs must match exactly while names ignore case: "MAGIC MOVE" finds an entry,
        // "Builtin.Frame" finds none.
        if (entry.entryID == nameOrID || equalIgnoringCase(entry.name, nameOrID)) return &entry;
    }
    return nullptr;
}

}  // namespace vantrel

#pragma once

#include "Platform/Pasteboard/PasteboardError.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vantrel {

// One type of a pasteboard offer with its bytes.
struct PasteboardItem {
    std::string type;
    std::vector<std::uint8_t> data;
    bool operator==(const PasteboardItem&) const = default;
};
using PasteboardContents = std::vector<PasteboardItem>;

// The general pasteboard, in place of the platform's: data offered under the editing host's own
// pasteboard type names (such as "com.apple.flexo.proFFPasteboardUTI"), which other programs of
// the session read back under the same names. One offer at a time: clearContents() starts a new
// one and setData() adds a type to it. Reading back what is offered serves the hosts and tests.
//
// An offer counts the reads of its data by others, so a caller can tell whether the editing host
// took what was offered (see readsOfCurrentOffer).
//
// Stands on the Qt clipboard of the running Qt GUI application (the hosts make one; tests make one
// on the offscreen platform). Main thread only, as the clipboard is; any call without a GUI
// application, or from another thread, throws PasteboardError(unavailable).
class Pasteboard {
public:
    static Pasteboard& general();

    // Empties the pasteboard.
    void clearContents();
    // Offers the bytes under the type, replacing earlier data of that type and keeping the other
    // types of the current offer.
    void setData(std::span<const std::uint8_t> data, const std::string& type);

    // The bytes on the pasteboard under the type; nothing when it holds no such type.
    std::optional<std::vector<std::uint8_t>> data(const std::string& type) const;
    // The types on the pasteboard, in the order they were offered.
    std::vector<std::string> types() const;

    // Every type on the pasteboard with its bytes, to put back later with setContents.
    PasteboardContents contents() const;
    // Replaces the pasteboard's offer with these types; empty contents empty the pasteboard.
    void setContents(const PasteboardContents& contents);

    // How often another program (or another part of this one, through the toolkit) has fetched data
    // of the offer this pasteboard made last, since it was made; reads through this object do not
    // count. 0 once another program owns the pasteboard.
    std::uint64_t readsOfCurrentOffer() const;

private:
    Pasteboard() = default;
};

}  // namespace vantrel

/*
 * Unpacks a pasteboard payload for tests and lets them walk the object graph inside it. The
 * constructor peels the layers: the outer property list holds a data value, which is itself a
 * property list whose "$objects" array stores the objects. Objects refer to each other by index
 * into that array, so a test follows a reference to get an index and passes it to the next reader.
 */
#pragma once

#include "Platform/PropertyList/PropertyListSerialization.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::testing {

// True for a UUID in canonical upper-case text, the form of the archive's persistent identifiers.
inline bool isUpperCaseUUID(const std::string& text) {
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = text[i];
        // Positions 8, 13, 18 and 23 must hold a hyphen and the rest a digit or A to F, so a
        // single lower-case letter fails the text.
        if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

// A native pasteboard payload taken apart with the property-list reader alone, independent of the
// builders' code, with readers that report a missing or mistyped object as a test failure.
struct DecodedPayload {
    using Index = std::int64_t;

    PlistDictionary outer;
    PlistDictionary archive;
    PlistArray objects;

    explicit DecodedPayload(const std::vector<std::uint8_t>& payload) {
        outer = *PropertyListSerialization::read(payload).get<PlistDictionary>();
        archive = *PropertyListSerialization::read(*outer.find("ffpasteboardobject")->get<PlistData>())
                       .get<PlistDictionary>();
        objects = *archive.find("$objects")->get<PlistArray>();
    }

    const PlistDictionary& at(Index index) const {
        const auto* dictionary = objects.at(static_cast<std::size_t>(index)).get<PlistDictionary>();
        EXPECT_NE(dictionary, nullptr) << "object " << index;
        // Static because the function returns a reference; after a recorded failure the caller
        // gets an empty dictionary to search instead of a null pointer.
        static const PlistDictionary empty;
        return dictionary != nullptr ? *dictionary : empty;
    }
    Index reference(Index index, const char* key) const {
        const PlistValue* value = at(index).find(key);
        EXPECT_TRUE(value != nullptr && value->is<PlistUID>()) << "object " << index << " key " << key;
        // EXPECT is used because gtest's ASSERT macros need a void function. The -1 marks a
        // reference that was missing or mistyped.
        return value != nullptr && value->is<PlistUID>() ? static_cast<Index>(value->get<PlistUID>()->index) : -1;
    }
    std::string string(Index index) const {
        const auto* text = objects.at(static_cast<std::size_t>(index)).get<std::string>();
        EXPECT_NE(text, nullptr) << "object " << index;
        return text != nullptr ? *text : std::string();
    }
    std::string stringUnder(Index index, const char* key) const { return string(reference(index, key)); }
    std::vector<Index> elements(Index index) const {
        std::vector<Index> result;
        const PlistValue* list = at(index).find("NS.objects");
        EXPECT_TRUE(list != nullptr && list->is<PlistArray>()) << "object " << index;
        if (list == nullptr || !list->is<PlistArray>()) {
            return result;
        }
        for (const auto& element : *list->get<PlistArray>()) {
            // Collects indices in list order, not the objects themselves; pass them to at() or
            // string().
            result.push_back(static_cast<Index>(element.get<PlistUID>()->index));
        }
        return result;
    }
    // Reads an integer stored directly in the dictionary, not one reached through a reference.
    std::int64_t number(Index index, const char* key) const { return *at(index).find(key)->get<std::int64_t>(); }
};

}  // namespace vantrel::testing

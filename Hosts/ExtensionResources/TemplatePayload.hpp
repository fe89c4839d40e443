#pragma once

#include "Platform/PropertyList/PlistValue.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::ExtensionResources {

// The outer payload of a keyed archive: the archive with its object list, as binary property-list
// data under "ffpasteboardobject" beside the outer keys.
std::vector<std::uint8_t> archivePayload(const PlistDictionary& outer, const PlistDictionary& archive,
                                         const PlistArray& objects);

// The keys of a keyed archive beside its object list, with the index of its root object.
PlistDictionary keyedArchiveKeys(std::int64_t rootIndex);
// The keys of the outer payload beside the archive, for copied objects of the kind ("captions").
PlistDictionary outerPayloadKeys(const std::string& copiedType);

// Writes the bytes as the named file into the bundle folder, creating the folder. Throws
// std::runtime_error when the file cannot be written.
void writeBundleFile(const std::filesystem::path& bundle, const std::string& fileName,
                     const std::vector<std::uint8_t>& data);

}  // namespace vantrel::ExtensionResources

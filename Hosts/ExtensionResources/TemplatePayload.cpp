/*
 * Wraps an object list into the two-layer payload that the template builders share, and writes
 * files. The keys for both layers are made first, then the object list is joined to them at
 * serialization, so a builder can still edit its objects in between.
 */
#include "Hosts/ExtensionResources/TemplatePayload.hpp"

#include "Platform/PropertyList/PropertyListSerialization.hpp"

#include <fstream>
#include <stdexcept>

namespace vantrel::ExtensionResources {

std::vector<std::uint8_t> archivePayload(const PlistDictionary& outer, const PlistDictionary& archive,
                                         const PlistArray& objects) {
    namespace Serialization = PropertyListSerialization;
    // Works on copies, so the caller's dictionaries stay without the object list and can be
    // serialized again after an edit.
    PlistDictionary archiveDictionary = archive;
    archiveDictionary.set("$objects", PlistValue(objects));
    PlistDictionary outerDictionary = outer;
    // The inner archive is already serialized to bytes here and nests as data, so a reader has to
    // parse twice.
    outerDictionary.set("ffpasteboardobject", PlistValue(Serialization::write(PlistValue(std::move(archiveDictionary)),
                                                                              Serialization::Format::binary)));
    return Serialization::write(PlistValue(std::move(outerDictionary)), Serialization::Format::binary);
}

// The root index must be a position in the object list later given to archivePayload; nothing here
// checks it.
PlistDictionary keyedArchiveKeys(std::int64_t rootIndex) {
    PlistDictionary top;
    top.set("root", PlistValue(PlistUID{static_cast<std::uint64_t>(rootIndex)}));
    PlistDictionary keys;
    keys.set("$version", PlistValue(100000));
    keys.set("$archiver", PlistValue("NSKeyedArchiver"));
    keys.set("$top", PlistValue(std::move(top)));
    return keys;
}

PlistDictionary outerPayloadKeys(const std::string& copiedType) {
    PlistDictionary keys;
    keys.set("copiedTypes", PlistValue(PlistArray{PlistValue(copiedType)}));
    keys.set("payloadVersion", PlistValue(3));
    return keys;
}

void writeBundleFile(const std::filesystem::path& bundle, const std::string& fileName,
                     const std::vector<std::uint8_t>& data) {
    std::filesystem::create_directories(bundle);
    // Replaces a file of the same name; binary mode keeps the bytes from newline translation.
    std::ofstream file(bundle / fileName, std::ios::binary);
    file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // A stream that failed to open is already in a failed state, so this also reports an unopened
    // file.
    if (!file) {
        throw std::runtime_error("cannot write " + fileName + " into " + bundle.string());
    }
}

}  // namespace vantrel::ExtensionResources

#include "Hosts/ExtensionResources/TemplatePayload.hpp"

#include "Platform/PropertyList/PropertyListSerialization.hpp"

#include <fstream>
#include <stdexcept>

namespace vantrel::ExtensionResources {

std::vector<std::uint8_t> archivePayload(const PlistDictionary& outer, const PlistDictionary& archive,
                                         const PlistArray& objects) {
    namespace Serialization = PropertyListSerialization;
    PlistDictionary archiveDictionary = archive;
    archiveDictionary.set("$objects", PlistValue(objects));
    PlistDictionary outerDictionary = outer;
    outerDictionary.set("ffpasteboardobject", PlistValue(Serialization::write(PlistValue(std::move(archiveDictionary)),
                                                                              Serialization::Format::binary)));
    return Serialization::write(PlistValue(std::move(outerDictionary)), Serialization::Format::binary);
}

void writeBundleFile(const std::filesystem::path& bundle, const std::string& fileName,
                     const std::vector<std::uint8_t>& data) {
    std::filesystem::create_directories(bundle);
    std::ofstream file(bundle / fileName, std::ios::binary);
    file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!file) {
        throw std::runtime_error("cannot write " + fileName + " into " + bundle.string());
    }
}

}  // namespace vantrel::ExtensionResources

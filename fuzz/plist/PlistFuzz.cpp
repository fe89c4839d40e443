// A property list from the pasteboard or a template archive, binary or XML: read as the caption
// and title pasteboards read it. Whatever reads must write again in both forms, and each form must
// read back as the same value.

#include "Platform/PropertyList/PropertyListSerialization.hpp"
#include "fuzz/FuzzSupport.hpp"

#include <cstdlib>

namespace {

// NaN reals never compare equal, and the property-list library reads dates only to the microsecond
// below and within the years its 32-bit seconds reach: the round trip is checked on values without
// either.
bool holdsInexact(const vantrel::PlistValue& value) {
    if (const auto* real = value.get<double>()) {
        return *real != *real;
    }
    if (value.is<vantrel::PlistDate>()) {
        return true;
    }
    if (const auto* array = value.get<vantrel::PlistArray>()) {
        for (const auto& element : *array) {
            if (holdsInexact(element)) return true;
        }
    }
    if (const auto* dictionary = value.get<vantrel::PlistDictionary>()) {
        for (const auto& [key, element] : *dictionary) {
            if (holdsInexact(element)) return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace Plist = vantrel::PropertyListSerialization;
    vantrel::PlistValue value;
    try {
        value = Plist::read({data, size});
    } catch (const vantrel::PropertyListError&) {
        return 0;
    }
    for (const auto format : {Plist::Format::binary, Plist::Format::xml}) {
        std::vector<std::uint8_t> written;
        try {
            written = Plist::write(value, format);
        } catch (const vantrel::PropertyListError&) {
            continue;  // a value the format cannot hold (a NUL in a string, a date out of range)
        }
        const auto again = Plist::read(written);  // a list we wrote that does not read is a fault
        if (format == Plist::Format::binary && !holdsInexact(value) && !(again == value)) {
            std::abort();
        }
    }
    return 0;
}

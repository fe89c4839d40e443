#pragma once

#include "Platform/PropertyList/PlistValue.hpp"
#include "Platform/PropertyList/PropertyListError.hpp"

#include <cstdint>
#include <span>
#include <vector>

// Reading and writing property lists, in place of the platform's property-list serialisation.
// Pure functions; any thread.
namespace vantrel::PropertyListSerialization {

enum class Format { binary, xml };

// Keyed archives nest a few levels; this bounds the stack of every recursive reader and writer.
inline constexpr int kMaxDepth = 512;

// Reads a binary ("bplist00") or XML property list, telling them apart by their first bytes. In
// the XML form a dictionary whose only key is "CF$UID" with an integer value of 32 bits is a keyed
// archive's UID, as the binary form's UID type is. Integers read as signed 64-bit values (an unsigned
// value above that range wraps). Throws PropertyListError: malformed (empty or damaged data,
// truncation included, a string or key that is not UTF-8 text, a binary list holding a string with
// a NUL character), tooLarge, tooDeep.
PlistValue read(std::span<const std::uint8_t> data);

// The value as a binary property list (format version 1.0) or as XML text (UIDs written as
// "CF$UID" dictionaries). Throws PropertyListError: unwritable for a string or key holding a NUL
// character or bytes that are not UTF-8 text or a UID beyond 32 bits, tooDeep.
std::vector<std::uint8_t> write(const PlistValue& value, Format format);

}  // namespace vantrel::PropertyListSerialization

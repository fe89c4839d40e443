/*
 * Converts between property-list bytes and PlistValue trees, with libplist doing the parsing and
 * printing. read picks the parser by the leading bytes, scans a binary list for NUL characters
 * first, then copies the library's node tree through fromNode and dictionaryFromNode, which call
 * each other for nested containers. write goes the other way: toNode builds the whole node tree,
 * checking text, dates and UIDs on the way, and only a finished tree is printed. Both recursions
 * carry a depth that checkDepth bounds. Nodes under construction and buffers from the library sit
 * in unique_ptr owners, so a throw halfway releases them.
 */
#include "Platform/PropertyList/PropertyListSerialization.hpp"

#include "Platform/Text/UnicodeText.hpp"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace vantrel::PropertyListSerialization {

namespace {

// Frees a node together with everything below it, so only a root or a node not yet attached to a
// parent may be held in a Node.
struct NodeDeleter {
    void operator()(void* node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

struct MallocDeleter {
    void operator()(char* text) const { std::free(text); }
};

constexpr std::string_view kBinaryMagic = "bplist00";
// 4294967295. Reading and writing share this limit, so a UID accepted from XML can also be
// written.
constexpr std::uint64_t kMaxUID = std::numeric_limits<std::uint32_t>::max();

// Whether a binary list holds a string (ASCII or UTF-16) with a NUL character. The library asserts,
// ending the process, when such a string is a dictionary key, so a list holding one is refused
// before the library sees it; no string with a NUL could be written again anyway. Lists whose
// tables do not add up are left to the library, which refuses them.
bool binaryListHoldsNUL(std::span<const std::uint8_t> data) {
    constexpr std::size_t kTrailerSize = 32;
    if (data.size() < kBinaryMagic.size() + kTrailerSize) {
        return false;
    }
    const auto bigEndian = [&](std::size_t at, std::size_t size) -> std::optional<std::uint64_t> {
        // Comparing the bytes left with size, rather than at + size with the end, keeps a huge
        // offset from overflowing the sum.
        if (size == 0 || size > 8 || at > data.size() || data.size() - at < size) {
            return std::nullopt;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            value = value << 8 | data[at + i];
        }
        return value;
    };
    const std::size_t trailer = data.size() - kTrailerSize;
    const std::size_t offsetSize = data[trailer + 6];
    const auto objectCount = bigEndian(trailer + 8, 8);
    const auto tableOffset = bigEndian(trailer + 24, 8);
    // Dividing the room before the trailer by the entry size bounds the count without a
    // multiplication that could overflow. With 100 bytes of room and 2-byte offsets, at most 50
    // objects pass, so every table entry read below lies before the trailer.
    if (!objectCount || !tableOffset || offsetSize == 0 || offsetSize > 8 || *tableOffset >= trailer ||
        *objectCount > (trailer - *tableOffset) / offsetSize) {
        return false;
    }
    for (std::uint64_t object = 0; object < *objectCount; ++object) {
        const auto offset = bigEndian(std::size_t(*tableOffset + object * offsetSize), offsetSize);
        if (!offset || *offset >= trailer) {
            continue;
        }
        std::size_t at = std::size_t(*offset);
        const std::uint8_t marker = data[at++];
        const unsigned type = marker >> 4;
        // The high half of the marker is the object's type: 5 is an ASCII string and 6 a UTF-16
        // one. Other objects hold no text to scan.
        if (type != 0x5 && type != 0x6) {
            continue;
        }
        std::uint64_t count = marker & 0x0F;
        // Low bits below 15 are the length itself. For the bytes 5F 10 14, the marker gives 15, 10
        // announces a one-byte integer, and 14 makes the count 20; the text then starts two bytes
        // after the marker.
        if (count == 0x0F) {  // the count follows as an integer object of 2^n bytes
            if (at >= trailer || data[at] >> 4 != 0x1) {
                continue;
            }
            // The exponent can reach 15, which gives 32768 bytes; bigEndian refuses sizes above 8,
            // and the object is then skipped.
            const std::size_t size = std::size_t(1) << (data[at] & 0x0F);
            const auto stored = bigEndian(at + 1, size);
            if (!stored) {
                continue;
            }
            count = *stored;
            at += 1 + size;
        }
        // A UTF-16 count is in two-byte units, so the room left is divided by the unit before the
        // comparison.
        const std::size_t unit = type == 0x5 ? 1 : 2;
        if (at > trailer || count > (trailer - at) / unit) {
            continue;
        }
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::size_t position = at + std::size_t(i) * unit;
            // In UTF-16 both bytes of a unit must be zero: 00 41 is the letter A, not a NUL.
            if (data[position] == 0 && (unit == 1 || data[position + 1] == 0)) {
                return true;
            }
        }
    }
    return false;
}

// Strings and keys are UTF-8 here. The library hands a binary list's ASCII strings over byte for
// byte, so one holding bytes above 0x7F would reach the caller as text that is not UTF-8, and no
// form could write it again.
std::string checkedText(const char* text, std::size_t length, const char* what) {
    // A null pointer from the library counts as empty text, which passes the check.
    std::string value = text != nullptr ? std::string(text, length) : std::string();
    if (!isValidUTF8(value)) {
        throw PropertyListError(PropertyListError::Kind::malformed, std::string("a ") + what + " that is not UTF-8 text");
    }
    return value;
}

// The root has depth 0 and each container adds one for its contents, scalars included: depth 512
// passes, 513 throws. Both directions call this before going deeper, so the recursion stops before
// the stack can run out on a deeply nested list.
void checkDepth(int depth) {
    if (depth > kMaxDepth) {
        throw PropertyListError(PropertyListError::Kind::tooDeep,
                                "containers nested deeper than " + std::to_string(kMaxDepth) + " levels");
    }
}

PlistValue fromNode(plist_t node, int depth, bool xmlUIDs);

PlistDictionary dictionaryFromNode(plist_t node, int depth, bool xmlUIDs) {
    PlistDictionary dictionary;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(node, &iterator);
    // The iterator is a separate allocation that the node tree does not own; holding it here frees
    // it also when a key or a nested value throws.
    std::unique_ptr<void, void (*)(void*)> iteratorOwner(iterator, std::free);
    while (true) {
        // The library asserts (ending the process) when asked for the name of a key that is not a
        // string, which a damaged binary list can hold: the key is looked at before it is read.
        plist_t value = nullptr;
        // No key is asked for here, so the library does not read a name before the type check
        // below. A null value marks the end of the dictionary.
        plist_dict_next_item(node, iterator, nullptr, &value);
        if (value == nullptr) {
            break;
        }
        const plist_t keyNode = plist_dict_item_get_key(value);
        if (keyNode == nullptr || plist_get_node_type(keyNode) != PLIST_KEY) {
            throw PropertyListError(PropertyListError::Kind::malformed, "a dictionary key that is not a string");
        }
        char* rawKey = nullptr;
        plist_get_key_val(keyNode, &rawKey);
        // The library returns the key as an allocated copy that the caller must free, unlike the
        // string and data pointers in fromNode, which point into the node.
        std::unique_ptr<char, MallocDeleter> key(rawKey);
        std::string name = key ? checkedText(key.get(), std::strlen(key.get()), "key") : std::string();
        // A repeated key keeps its first position and takes the last value, since set replaces
        // what it finds.
        dictionary.set(std::move(name), fromNode(value, depth + 1, xmlUIDs));
    }
    return dictionary;
}

// Copies one node and everything below it into a value that no longer depends on the library's
// tree, so read can free the tree on return. xmlUIDs is true for XML input only and passes
// unchanged to every level.
PlistValue fromNode(plist_t node, int depth, bool xmlUIDs) {
    checkDepth(depth);
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            std::uint8_t value = 0;
            plist_get_bool_val(node, &value);
            return PlistValue(value != 0);
        }
        case PLIST_UINT: {
            std::uint64_t value = 0;
            plist_get_uint_val(node, &value);
            // The library keeps every integer unsigned; eight-byte values are signed in the format.
            return PlistValue(static_cast<std::int64_t>(value));
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node, &value);
            return PlistValue(value);
        }
        case PLIST_STRING: {
            std::uint64_t length = 0;
            const char* text = plist_get_string_ptr(node, &length);
            return PlistValue(checkedText(text, length, "string"));
        }
        case PLIST_DATA: {
            std::uint64_t length = 0;
            const char* bytes = plist_get_data_ptr(node, &length);
            const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes);
            return PlistValue(bytes != nullptr ? PlistData(begin, begin + length) : PlistData());
        }
        case PLIST_DATE: {
            std::int32_t seconds = 0;
            std::int32_t microseconds = 0;
            plist_get_date_val(node, &seconds, &microseconds);
            // The library hands the fraction of a date before the reference date without its sign.
            const double fraction = static_cast<double>(microseconds) / 1e6;
            // Whole seconds and fraction must point the same way: -1 second with 500000
            // microseconds is -1.5, where adding would give -0.5.
            return PlistValue(PlistDate{seconds < 0 ? seconds - fraction : seconds + fraction});
        }
        case PLIST_UID: {
            std::uint64_t value = 0;
            plist_get_uid_val(node, &value);
            return PlistValue(PlistUID{value});
        }
        case PLIST_ARRAY: {
            PlistArray array;
            const std::uint32_t count = plist_array_get_size(node);
            array.reserve(count);
            for (std::uint32_t i = 0; i < count; ++i) {
                array.push_back(fromNode(plist_array_get_item(node, i), depth + 1, xmlUIDs));
            }
            return PlistValue(std::move(array));
        }
        case PLIST_DICT: {
            // XML has no UID element and spells one as a single-key dictionary. In a binary list,
            // which has a UID type of its own, the same dictionary is ordinary data and stays one.
            if (xmlUIDs && plist_dict_get_size(node) == 1) {
                plist_t uid = plist_dict_get_item(node, "CF$UID");
                std::uint64_t value = 0;
                if (uid != nullptr && plist_get_node_type(uid) == PLIST_UINT) {
                    plist_get_uint_val(uid, &value);
                }
                // A UID is a 32-bit index; a larger (or negative) number is no UID, and stays the
                // dictionary it is, as a binary list could not carry it as a UID.
                if (uid != nullptr && plist_get_node_type(uid) == PLIST_UINT && value <= kMaxUID) {
                    return PlistValue(PlistUID{value});
                }
            }
            // The depth goes on unchanged because dictionaryFromNode adds the one for its values;
            // a dictionary thus costs one level, as an array does.
            return PlistValue(dictionaryFromNode(node, depth, xmlUIDs));
        }
        case PLIST_KEY:
        case PLIST_NONE:
            break;
    }
    throw PropertyListError(PropertyListError::Kind::malformed, "a node of no property-list type");
}

// Builds a detached node tree for the value, which the caller owns. The visitor has one overload
// for each kind PlistValue can store and carries the depth, because std::visit passes it nothing
// but the value.
Node toNode(const PlistValue& value, int depth) {
    checkDepth(depth);
    struct Visitor {
        int depth;
        Node operator()(bool v) const { return Node(plist_new_bool(v ? 1 : 0)); }
        Node operator()(std::int64_t v) const { return Node(plist_new_uint(static_cast<std::uint64_t>(v))); }
        Node operator()(double v) const { return Node(plist_new_real(v)); }
        Node operator()(const std::string& v) const {
            // The library takes the text as a C string and would stop at the first NUL, so the
            // rest would be lost without an error.
            if (v.find('\0') != std::string::npos) {
                throw PropertyListError(PropertyListError::Kind::unwritable, "a string holds a NUL character");
            }
            if (!isValidUTF8(v)) {
                throw PropertyListError(PropertyListError::Kind::unwritable, "a string that is not UTF-8 text");
            }
            return Node(plist_new_string(v.c_str()));
        }
        Node operator()(const PlistData& v) const {
            // Data goes with its length, so zero bytes in it are kept.
            return Node(plist_new_data(reinterpret_cast<const char*>(v.data()), v.size()));
        }
        Node operator()(const PlistDate& v) const {
            double whole = 0;
            const double fraction = std::modf(v.secondsSinceReferenceDate, &whole);
            // modf splits -1.5 into -1 and -0.5, both with the sign. Infinity and NaN reach whole
            // and fail the finite test; the range test must come before the cast, as converting an
            // out-of-range double to an integer is undefined.
            if (!std::isfinite(whole) || std::fabs(whole) > std::numeric_limits<std::int32_t>::max()) {
                throw PropertyListError(PropertyListError::Kind::unwritable, "a date out of range");
            }
            // The nearest microsecond, so a date read and written again keeps its value.
            return Node(plist_new_date(static_cast<std::int32_t>(whole), static_cast<std::int32_t>(std::lround(fraction * 1e6))));
        }
        Node operator()(const PlistUID& v) const {
            if (v.index > kMaxUID) {
                throw PropertyListError(PropertyListError::Kind::unwritable, "a UID beyond 32 bits");
            }
            return Node(plist_new_uid(v.index));
        }
        Node operator()(const PlistArray& v) const {
            Node array(plist_new_array());
            for (const auto& element : v) {
                // The parent takes ownership of the appended node, hence release. If the nested
                // call throws, nothing has been released yet and array frees the elements added so
                // far.
                plist_array_append_item(array.get(), toNode(element, depth + 1).release());
            }
            return array;
        }
        Node operator()(const PlistDictionary& v) const {
            Node dictionary(plist_new_dict());
            for (const auto& [key, element] : v) {
                if (key.find('\0') != std::string::npos) {
                    throw PropertyListError(PropertyListError::Kind::unwritable, "a key holds a NUL character");
                }
                if (!isValidUTF8(key)) {
                    throw PropertyListError(PropertyListError::Kind::unwritable, "a key that is not UTF-8 text");
                }
                plist_dict_set_item(dictionary.get(), key.c_str(), toNode(element, depth + 1).release());
            }
            return dictionary;
        }
    };
    return std::visit(Visitor{depth}, value.storage());
}

}  // namespace

PlistValue read(std::span<const std::uint8_t> data) {
    if (data.empty()) {
        throw PropertyListError(PropertyListError::Kind::malformed, "no data");
    }
    // The library takes 32-bit lengths; without this test the cast below would cut the size and
    // parse only part of the data.
    if (data.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw PropertyListError(PropertyListError::Kind::tooLarge, std::to_string(data.size()) + " bytes");
    }
    const auto* bytes = reinterpret_cast<const char*>(data.data());
    const auto length = static_cast<std::uint32_t>(data.size());
    const bool binary =
        data.size() >= kBinaryMagic.size() && std::memcmp(bytes, kBinaryMagic.data(), kBinaryMagic.size()) == 0;
    // This must stay ahead of plist_from_bin, which could end the process on such a key.
    if (binary && binaryListHoldsNUL(data)) {
        throw PropertyListError(PropertyListError::Kind::malformed, "a string holds a NUL character");
    }
    plist_t raw = nullptr;
    if (binary) {
        plist_from_bin(bytes, length, &raw);
    } else {
        plist_from_xml(bytes, length, &raw);
    }
    // A failed parse leaves raw null, so testing the owner covers both parsers without looking at
    // their return codes.
    Node root(raw);
    if (!root) {
        throw PropertyListError(PropertyListError::Kind::malformed, binary ? "the binary property list does not parse"
                                                                           : "the XML property list does not parse");
    }
    return fromNode(root.get(), 0, !binary);
}

std::vector<std::uint8_t> write(const PlistValue& value, Format format) {
    Node root = toNode(value, 0);
    char* raw = nullptr;
    std::uint32_t length = 0;
    if (format == Format::binary) {
        plist_to_bin(root.get(), &raw, &length);
    } else {
        plist_to_xml(root.get(), &raw, &length);
    }
    // Each format's buffer goes back through the library's matching free function, so the deleter
    // is chosen by the same test as the writer.
    std::unique_ptr<char, void (*)(char*)> text(raw, format == Format::binary ? plist_to_bin_free : plist_to_xml_free);
    if (!text) {
        throw PropertyListError(PropertyListError::Kind::unwritable, "the writer produced nothing");
    }
    const auto* begin = reinterpret_cast<const std::uint8_t*>(text.get());
    return std::vector<std::uint8_t>(begin, begin + length);
}

}  // namespace vantrel::PropertyListSerialization

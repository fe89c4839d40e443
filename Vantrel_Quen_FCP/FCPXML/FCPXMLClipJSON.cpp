/*
 * Converts the clip model's records to and from nlohmann JSON values, and instantiates both
 * directions for nlohmann::json and nlohmann::ordered_json. Writing fills a local object, passes
 * doubles through finite and floats through floatForJSON, and reaches nested records by nlohmann's
 * own conversion, which calls the matching to_json. Reading first checks that the value is an
 * object, then looks its members up and hands them to a typed reader together with the key, so
 * that an error can name it. Failures found while reading leave through fail, and no state is kept
 * between calls.
 */
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipJSON.hpp"

#include "Platform/Foundation/Base64.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLError.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLNumbers.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLResources.hpp"

#include <cmath>
#include <limits>

namespace vantrel::FCPXMLParser {

namespace {

// Marked noreturn so that callers such as requiredMember can dereference right after a failed
// check without a return of their own.
[[noreturn]] void fail(const std::string& detail) { throw FCPXMLError(FCPXMLError::Kind::invalidJSON, detail); }

// --- writing ---

double finite(double value, const char* field) {
    // Checked here because nlohmann writes NaN and infinity as null, which member would later
    // treat as a missing value.
    if (!std::isfinite(value)) {
        throw FCPXMLError(FCPXMLError::Kind::unencodable, std::string("non-finite number in ") + field);
    }
    return value;
}

// The double whose shortest text is the float's own, so 0.1f is stored as 0.1.
double floatForJSON(float value, const char* field) {
    // Tested before the text round trip, so that shortestText is given finite values alone.
    if (!std::isfinite(value)) {
        throw FCPXMLError(FCPXMLError::Kind::unencodable, std::string("non-finite number in ") + field);
    }
    // Widening 0.1f directly would give 0.10000000149011612; going through its text gives the
    // double 0.1. The direct cast is the fallback if that text does not parse.
    return FCPXMLNumbers::parseDouble(FCPXMLNumbers::shortestText(value)).value_or(static_cast<double>(value));
}

// An absent value adds no key at all, rather than a null. A present one is converted by nlohmann,
// so a FadeSpec passes through its own to_json and can throw from there.
template <class Json, class T>
void putOptional(Json& json, const char* key, const std::optional<T>& value) {
    if (value) {
        json[key] = *value;
    }
}

// The same rule for a BoxedOptional, with T taken from its template argument; the body needs just
// a truth test and a dereference.
template <class Json, class T>
void putOptional(Json& json, const char* key, const BoxedOptional<T>& value) {
    if (value) {
        json[key] = *value;
    }
}

// Json appears in the return type alone and cannot be deduced, so callers name it. Starting from
// Json::array() makes an empty curve come out as [], which stays distinct from an absent curve
// when it is read back.
template <class Json>
Json curveJSON(const std::vector<VolumePoint>& curve) {
    Json array = Json::array();
    for (const VolumePoint& point : curve) {
        array.push_back(point);
    }
    return array;
}

// --- reading ---

template <class Json>
const Json& object(const Json& json, const char* type) {
    // Must run before any member lookup: nlohmann's find on a non-object returns end(), so a
    // number or an array would otherwise be reported as a record with a missing member.
    if (!json.is_object()) {
        fail(std::string(type) + " is not an object");
    }
    return json;
}

// Folds a missing key and an explicit null into nullptr. The pointer refers into the given json,
// so it is valid only while that value lives unchanged.
template <class Json>
const Json* member(const Json& json, const char* key) {
    const auto found = json.find(key);
    if (found == json.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

// Since it builds on member, a required member that is present but null fails as missing.
template <class Json>
const Json& requiredMember(const Json& json, const char* key) {
    const Json* found = member(json, key);
    if (found == nullptr) {
        fail(std::string("missing member \"") + key + "\"");
    }
    return *found;
}

// Accepts integers as well as floating-point numbers, so 5 reads as 5.0. Testing the type first
// turns a mismatch into an FCPXMLError that names the key, instead of nlohmann's own type error.
template <class Json>
double readDouble(const Json& json, const char* key) {
    if (!json.is_number()) {
        fail(std::string("member \"") + key + "\" is not a number");
    }
    return json.template get<double>();
}

// Integers may be written as integral floating-point numbers by other writers; anything fractional
// or out of range is a wrong type.
template <class Json>
long double readIntegral(const Json& json, const char* key, long double lowest, long double highest) {
    long double value = 0;
    // Unsigned comes first because is_number_integer is also true for unsigned values; read as
    // signed, one above 2^63 - 1 would turn negative.
    if (json.is_number_unsigned()) {
        value = static_cast<long double>(json.template get<std::uint64_t>());
    } else if (json.is_number_integer()) {
        value = static_cast<long double>(json.template get<std::int64_t>());
    } else if (json.is_number_float()) {
        value = static_cast<long double>(json.template get<double>());
        // 3.0 passes and 3.5 fails. NaN fails here too, since it is unequal to itself, while
        // infinity equals its own truncation and is left to the range check.
        if (value != std::trunc(value)) {
            fail(std::string("member \"") + key + "\" is not an integer");
        }
    } else {
        fail(std::string("member \"") + key + "\" is not an integer");
    }
    // Callers cast the result to a narrower type, so the bounds must hold before it is returned.
    // Both ends are inclusive.
    if (!(value >= lowest && value <= highest)) {
        fail(std::string("member \"") + key + "\" is out of range");
    }
    return value;
}

// Values stored as integers are taken directly, so that all 64 bits survive even where long double
// is no wider than double. Floats alone go on to readIntegral, whose upper bound
// 9223372036854774784 is 2^63 - 1024, the largest double below 2^63; 2^63 itself would not fit the
// cast.
template <class Json>
std::int64_t readInt64(const Json& json, const char* key) {
    if (json.is_number_integer() && !json.is_number_unsigned()) {
        return json.template get<std::int64_t>();
    }
    if (json.is_number_unsigned()) {
        // Compared as unsigned, before the conversion: 9223372036854775808 is refused here, where
        // reading it as signed would wrap it to a negative number.
        if (json.template get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            fail(std::string("member \"") + key + "\" is out of range");
        }
        return json.template get<std::int64_t>();
    }
    // Integral floats outside ±2^63 are refused by the range check.
    return static_cast<std::int64_t>(readIntegral(json, key, -9223372036854775808.0L, 9223372036854774784.0L));
}

// The bounds span the full 32-bit range, so -1 and 4294967296 are refused rather than wrapped to
// 4294967295 and 0.
template <class Json>
std::uint32_t readUInt32(const Json& json, const char* key) {
    return static_cast<std::uint32_t>(readIntegral(json, key, 0.0L, 4294967295.0L));
}

// Narrowing picks the nearest float, so the 0.1 that floatForJSON stored comes back as 0.1f.
template <class Json>
float readFloat(const Json& json, const char* key) {
    return static_cast<float>(readDouble(json, key));
}

template <class Json>
std::string readString(const Json& json, const char* key) {
    if (!json.is_string()) {
        fail(std::string("member \"") + key + "\" is not a string");
    }
    return json.template get<std::string>();
}

// Numbers and strings are not taken as truth values: 1 and "true" both fail.
template <class Json>
bool readBool(const Json& json, const char* key) {
    if (!json.is_boolean()) {
        fail(std::string("member \"") + key + "\" is not a boolean");
    }
    return json.template get<bool>();
}

// Validates the text but returns it as stored, with no rewriting.
template <class Json>
std::string readURL(const Json& json, const char* key) {
    std::string text = readString(json, key);
    if (!isValidURLString(text)) {
        fail(std::string("member \"") + key + "\" is not a valid URL");
    }
    return text;
}

// Stored bytes are written by an encoder, so only clean Base64 is accepted.
template <class Json>
Bytes readBytes(const Json& json, const char* key) {
    // The decoder skips characters it does not know, so damaged text could decode to shortened
    // bytes without an error. Scanning the text beforehand turns such damage into a failure;
    // spaces and line breaks are refused as well.
    const std::string text = readString(json, key);
    for (char c : text) {
        // '=' is let through at any position here, since this test looks at single characters and
        // not at the structure of the text.
        const bool inAlphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '+' || c == '/' || c == '=';
        if (!inAlphabet) {
            fail(std::string("member \"") + key + "\" is not Base64");
        }
    }
    // The scan says nothing about length or padding, so the decoder can still report failure
    // through an empty optional.
    auto bytes = Base64::decodeIgnoringUnknownCharacters(text);
    if (!bytes) {
        fail(std::string("member \"") + key + "\" is not Base64");
    }
    // The bytes sit inside the optional, so a plain return of *bytes would copy them; the move
    // hands the buffer over.
    return std::move(*bytes);
}

// T comes first so that a direct call can name it and let Json be deduced. Where the function is
// passed on as a reader, both arguments are spelled out.
template <class T, class Json>
std::vector<T> readArray(const Json& json, const char* key) {
    if (!json.is_array()) {
        fail(std::string("member \"") + key + "\" is not an array");
    }
    std::vector<T> items;
    items.reserve(json.size());
    for (const Json& item : json) {
        // T must be default constructible, because from_json fills an existing value. A throw from
        // one element discards the whole array, so no partial list is returned.
        T value;
        from_json(item, value);
        items.push_back(std::move(value));
    }
    return items;
}

// Retiming points are divided by their differences, so they must rise in both times.
template <class Json>
std::vector<RetimePoint> readRetiming(const Json& json, const char* key) {
    if (!json.is_array()) {
        fail(std::string("member \"") + key + "\" is not an array");
    }
    std::vector<RetimePoint> points;
    points.reserve(json.size());
    for (const Json& item : json) {
        object(item, "RetimePoint");
        const RetimePoint point{readDouble(requiredMember(item, "timeline"), "timeline"),
                                readDouble(requiredMember(item, "source"), "source")};
        // Written as a negated conjunction so that a NaN fails too. Equal times also fail: in
        // (0,0), (2,1), (2,3) the third point repeats timeline 2, which would leave a zero divisor
        // when mapping by timeline. The first point has no predecessor to compare with.
        if (!points.empty() && !(point.timeline > points.back().timeline && point.source > points.back().source)) {
            fail(std::string("member \"") + key + "\" does not rise");
        }
        points.push_back(point);
    }
    // A line needs two points. A clip without retiming leaves the member out, so an empty or
    // one-point array is malformed rather than another way to say "none".
    if (points.size() < 2) {
        fail(std::string("member \"") + key + "\" has fewer than two points");
    }
    return points;
}

// Elements are read under the array's own key, so an error names the member but not the position.
// An empty array gives an empty vector, not an error.
template <class Json>
std::vector<std::int64_t> readIntegers(const Json& json, const char* key) {
    if (!json.is_array()) {
        fail(std::string("member \"") + key + "\" is not an array");
    }
    std::vector<std::int64_t> items;
    for (const Json& item : json) {
        items.push_back(readInt64(item, key));
    }
    return items;
}

// Follows readIntegers: one element that is not a string fails the whole member.
template <class Json>
std::vector<std::string> readStrings(const Json& json, const char* key) {
    if (!json.is_array()) {
        fail(std::string("member \"") + key + "\" is not an array");
    }
    std::vector<std::string> items;
    for (const Json& item : json) {
        items.push_back(readString(item, key));
    }
    return items;
}

// Absence is the one thing tolerated: a member that is present with the wrong type still throws
// from read. T is named by the caller because a return type cannot be deduced from the reader
// alone.
template <class T, class Json, class Read>
std::optional<T> optionalMember(const Json& json, const char* key, Read read) {
    const Json* found = member(json, key);
    if (found == nullptr) {
        return std::nullopt;
    }
    return read(*found, key);
}

// For members that are records. Unlike optionalMember it passes no key on, because the record's
// from_json names its own type and members in its errors.
template <class T, class Json>
std::optional<T> optionalRecord(const Json& json, const char* key) {
    const Json* found = member(json, key);
    if (found == nullptr) {
        return std::nullopt;
    }
    T value;
    from_json(*found, value);
    return value;
}

}  // namespace

// --- to_json ---

template <class Json>
void to_json(Json& json, const ProjectFormat& value) {
    // Built aside and moved in at the end: a throw while building must leave nothing half-made
    // in the caller's value, which nlohmann would not free.
    Json object = Json::object();
    // Assignment order is the member order that nlohmann::ordered_json keeps; nlohmann::json sorts
    // by key, so there the order has no effect.
    object["name"] = value.name;
    object["frameDuration"] = value.frameDuration;
    object["width"] = value.width;
    object["height"] = value.height;
    object["sequenceDuration"] = finite(value.sequenceDuration, "sequenceDuration");
    // Written out instead of using putOptional, because the value has to pass through finite
    // first.
    if (value.tcStart) {
        object["tcStart"] = finite(*value.tcStart, "tcStart");
    }
    if (value.tcFormat) {
        object["tcFormat"] = *value.tcFormat;
    }
    // The caller's value changes at this line alone, after everything that can reject a field has
    // run.
    json = std::move(object);
}

template <class Json>
void to_json(Json& json, const DropItem& value) {
    Json object = Json::object();
    // These keys must match the ones from_json looks up, where all three are required.
    object["name"] = value.name;
    object["kind"] = value.kind;
    object["dialogueCount"] = value.dialogueCount;
    json = std::move(object);
}

template <class Json>
void to_json(Json& json, const VolumePoint& value) {
    Json object = Json::object();
    // An error names the field and not the point, so a bad time anywhere in a curve reads
    // "non-finite number in time".
    object["time"] = finite(value.time, "time");
    object["dB"] = finite(value.dB, "dB");
    json = std::move(object);
}

template <class Json>
void to_json(Json& json, const FadeSpec& value) {
    Json object = Json::object();
    object["duration"] = finite(value.duration, "duration");
    object["type"] = value.type;
    json = std::move(object);
}

template <class Json>
void to_json(Json& json, const OuterCompound& value) {
    Json object = Json::object();
    // The curve goes through curveJSON rather than putOptional so that its points are converted
    // one by one with their finite checks; an empty curve is still written.
    if (value.volumeCurve) {
        object["volumeCurve"] = curveJSON<Json>(*value.volumeCurve);
    }
    putOptional(object, "fadeIn", value.fadeIn);
    putOptional(object, "fadeOut", value.fadeOut);
    object["offsetInCompound"] = finite(value.offsetInCompound, "offsetInCompound");
    object["compoundDuration"] = finite(value.compoundDuration, "compoundDuration");
    json = std::move(object);
}

template <class Json>
void to_json(Json& json, const AudioFilter::ParamOverride::Keyframe& value) {
    Json object = Json::object();
    object["time"] = finite(value.time, "time");
    // value is a float and takes the shortest-text route, while time is already a double and is
    // stored unchanged.
    object["value"] = floatForJSON(value.value, "value");
    json = std::move(object);
}

template <class Json>
void to_json(Json& json, const AudioFilter::ParamOverride& value) {
    Json object = Json::object();
    object["key"] = value.key;
    object["value"] = floatForJSON(value.value, "value");
    // A parameter without keyframes has no such member, whereas an empty list is written as [].
    // overrideSignature treats the two differently, so the distinction has to survive storage.
    if (value.keyframes) {
        Json keyframes = Json::array();
        for (const auto& keyframe : *value.keyframes) {
            keyframes.push_back(keyframe);
        }
        object["keyframes"] = std::move(keyframes);
    }
    json = std::move(object);
}

template <class Json>
void to_json(Json& json, const AudioFilter& value) {
    Json object = Json::object();
    object["auType"] = value.auType;
    object["auSubtype"] = value.auSubtype;
    object["auManufacturer"] = value.auManufacturer;
    object["name"] = value.name;
    // JSON text has no byte type, so the state travels as Base64, the form readBytes takes apart
    // again.
    if (value.effectState) {
        object["effectState"] = Base64::encode(*value.effectState);
    }
    // Written even when empty, as [], because from_json requires this member and would reject a
    // filter without it.
    Json overrides = Json::array();
    for (const auto& parameter : value.paramOverrides) {
        overrides.push_back(parameter);
    }
    object["paramOverrides"] = std::move(overrides);
    json = std::move(object);
}

template <class Json>
void to_json(Json& json, const AudioClip& value) {
    Json object = Json::object();
    object["name"] = value.name;
    object["start"] = finite(value.start, "start");
    object["end"] = finite(value.end, "end");
    object["sourceStart"] = finite(value.sourceStart, "sourceStart");
    object["sourceDuration"] = finite(value.sourceDuration, "sourceDuration");
    // RetimePoint has no to_json here, so its object is built in place with the key names that
    // readRetiming expects.
    if (value.retiming) {
        Json points = Json::array();
        for (const RetimePoint& point : *value.retiming) {
            // nlohmann turns a braced list of pairs whose first elements are strings into an
            // object, so this gives {"timeline": ..., "source": ...} and not a nested array.
            points.push_back(Json{{"timeline", finite(point.timeline, "retiming")},
                                  {"source", finite(point.source, "retiming")}});
        }
        object["retiming"] = std::move(points);
    }
    putOptional(object, "url", value.url);
    if (value.bookmark) {
        object["bookmark"] = Base64::encode(*value.bookmark);
    }
    object["isCompound"] = value.isCompound;
    if (value.volumeCurve) {
        object["volumeCurve"] = curveJSON<Json>(*value.volumeCurve);
    }
    putOptional(object, "fadeIn", value.fadeIn);
    putOptional(object, "fadeOut", value.fadeOut);
    // Filters keep their order in the array, and filtersPart depends on that order.
    if (value.auFilters) {
        Json filters = Json::array();
        for (const auto& filter : *value.auFilters) {
            filters.push_back(filter);
        }
        object["auFilters"] = std::move(filters);
    }
    // Integer and string vectors need no to_json of their own; nlohmann converts them to arrays
    // itself.
    putOptional(object, "sourceChannels", value.sourceChannels);
    putOptional(object, "unhandledAdjustments", value.unhandledAdjustments);
    putOptional(object, "outer", value.outer);
    putOptional(object, "role", value.role);
    json = std::move(object);
}

// --- from_json ---

template <class Json>
void from_json(const Json& json, ProjectFormat& value) {
    // Fields are assigned straight into value, so a throw part way leaves it partly filled and the
    // caller must discard it. Optional fields are assigned even when absent, which clears whatever
    // value held before.
    object(json, "ProjectFormat");
    value.name = readString(requiredMember(json, "name"), "name");
    value.frameDuration = readString(requiredMember(json, "frameDuration"), "frameDuration");
    value.width = readInt64(requiredMember(json, "width"), "width");
    value.height = readInt64(requiredMember(json, "height"), "height");
    value.sequenceDuration = readDouble(requiredMember(json, "sequenceDuration"), "sequenceDuration");
    // The reader is passed as a function pointer, so its Json argument must be written out; there
    // is no call from which to deduce it.
    value.tcStart = optionalMember<double>(json, "tcStart", readDouble<Json>);
    value.tcFormat = optionalMember<std::string>(json, "tcFormat", readString<Json>);
}

template <class Json>
void from_json(const Json& json, DropItem& value) {
    object(json, "DropItem");
    value.name = readString(requiredMember(json, "name"), "name");
    value.kind = readString(requiredMember(json, "kind"), "kind");
    value.dialogueCount = readInt64(requiredMember(json, "dialogueCount"), "dialogueCount");
}

template <class Json>
void from_json(const Json& json, VolumePoint& value) {
    object(json, "VolumePoint");
    value.time = readDouble(requiredMember(json, "time"), "time");
    value.dB = readDouble(requiredMember(json, "dB"), "dB");
}

template <class Json>
void from_json(const Json& json, FadeSpec& value) {
    object(json, "FadeSpec");
    value.duration = readDouble(requiredMember(json, "duration"), "duration");
    value.type = readString(requiredMember(json, "type"), "type");
}

template <class Json>
void from_json(const Json& json, OuterCompound& value) {
    object(json, "OuterCompound");
    // Absent stays nullopt and [] becomes an empty vector, mirroring what the writer does.
    value.volumeCurve = optionalMember<std::vector<VolumePoint>>(json, "volumeCurve", readArray<VolumePoint, Json>);
    value.fadeIn = optionalRecord<FadeSpec>(json, "fadeIn");
    value.fadeOut = optionalRecord<FadeSpec>(json, "fadeOut");
    value.offsetInCompound = readDouble(requiredMember(json, "offsetInCompound"), "offsetInCompound");
    value.compoundDuration = readDouble(requiredMember(json, "compoundDuration"), "compoundDuration");
}

template <class Json>
void from_json(const Json& json, AudioFilter::ParamOverride::Keyframe& value) {
    object(json, "Keyframe");
    value.time = readDouble(requiredMember(json, "time"), "time");
    value.value = readFloat(requiredMember(json, "value"), "value");
}

template <class Json>
void from_json(const Json& json, AudioFilter::ParamOverride& value) {
    object(json, "ParamOverride");
    // Stored codes go through readUInt32, so an integral 7.0 from another writer is accepted while
    // 7.5 is refused.
    value.key = readUInt32(requiredMember(json, "key"), "key");
    value.value = readFloat(requiredMember(json, "value"), "value");
    value.keyframes = optionalMember<std::vector<AudioFilter::ParamOverride::Keyframe>>(
        json, "keyframes", readArray<AudioFilter::ParamOverride::Keyframe, Json>);
}

template <class Json>
void from_json(const Json& json, AudioFilter& value) {
    object(json, "AudioFilter");
    value.auType = readUInt32(requiredMember(json, "auType"), "auType");
    value.auSubtype = readUInt32(requiredMember(json, "auSubtype"), "auSubtype");
    value.auManufacturer = readUInt32(requiredMember(json, "auManufacturer"), "auManufacturer");
    value.name = readString(requiredMember(json, "name"), "name");
    value.effectState = optionalMember<Bytes>(json, "effectState", readBytes<Json>);
    // Two steps, since the member is required: leaving it out fails in requiredMember, while an
    // empty array is a valid filter without overrides.
    value.paramOverrides =
        readArray<AudioFilter::ParamOverride>(requiredMember(json, "paramOverrides"), "paramOverrides");
}

template <class Json>
void from_json(const Json& json, AudioClip& value) {
    object(json, "AudioClip");
    value.name = readString(requiredMember(json, "name"), "name");
    value.start = readDouble(requiredMember(json, "start"), "start");
    value.end = readDouble(requiredMember(json, "end"), "end");
    value.sourceStart = readDouble(requiredMember(json, "sourceStart"), "sourceStart");
    value.sourceDuration = readDouble(requiredMember(json, "sourceDuration"), "sourceDuration");
    // Uses readRetiming instead of readArray because the points must be checked against each
    // other, not one at a time.
    value.retiming = optionalMember<std::vector<RetimePoint>>(json, "retiming", readRetiming<Json>);
    value.url = optionalMember<std::string>(json, "url", readURL<Json>);
    value.bookmark = optionalMember<Bytes>(json, "bookmark", readBytes<Json>);
    value.isCompound = readBool(requiredMember(json, "isCompound"), "isCompound");
    value.volumeCurve = optionalMember<std::vector<VolumePoint>>(json, "volumeCurve", readArray<VolumePoint, Json>);
    value.fadeIn = optionalRecord<FadeSpec>(json, "fadeIn");
    value.fadeOut = optionalRecord<FadeSpec>(json, "fadeOut");
    value.auFilters = optionalMember<std::vector<AudioFilter>>(json, "auFilters", readArray<AudioFilter, Json>);
    value.sourceChannels = optionalMember<std::vector<std::int64_t>>(json, "sourceChannels", readIntegers<Json>);
    value.unhandledAdjustments =
        optionalMember<std::vector<std::string>>(json, "unhandledAdjustments", readStrings<Json>);
    // A nested record that is present must be complete: an outer object without offsetInCompound
    // fails the whole clip.
    value.outer = optionalRecord<OuterCompound>(json, "outer");
    value.role = optionalMember<std::string>(json, "role", readString<Json>);
}

// The header declares these templates without bodies, so users link against the copies made here.
// A new record type needs a line for each direction, and a further JSON type needs another use of
// the macro; otherwise the link fails.
#define VANTREL_FCPXML_INSTANTIATE(Json)                                                   \
    template void to_json(Json&, const ProjectFormat&);                                    \
    template void to_json(Json&, const DropItem&);                                         \
    template void to_json(Json&, const VolumePoint&);                                      \
    template void to_json(Json&, const FadeSpec&);                                         \
    template void to_json(Json&, const OuterCompound&);                                    \
    template void to_json(Json&, const AudioFilter::ParamOverride::Keyframe&);             \
    template void to_json(Json&, const AudioFilter::ParamOverride&);                       \
    template void to_json(Json&, const AudioFilter&);                                      \
    template void to_json(Json&, const AudioClip&);                                        \
    template void from_json(const Json&, ProjectFormat&);                                  \
    template void from_json(const Json&, DropItem&);                                       \
    template void from_json(const Json&, VolumePoint&);                                    \
    template void from_json(const Json&, FadeSpec&);                                       \
    template void from_json(const Json&, OuterCompound&);                                  \
    template void from_json(const Json&, AudioFilter::ParamOverride::Keyframe&);           \
    template void from_json(const Json&, AudioFilter::ParamOverride&);                     \
    template void from_json(const Json&, AudioFilter&);                                    \
    template void from_json(const Json&, AudioClip&);

// Explicit instantiation is the one thing here that needs a macro: the same list for both JSON types.
VANTREL_FCPXML_INSTANTIATE(nlohmann::json)
VANTREL_FCPXML_INSTANTIATE(nlohmann::ordered_json)

#undef VANTREL_FCPXML_INSTANTIATE

}  // namespace vantrel::FCPXMLParser

#pragma once

#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"

#include <nlohmann/json.hpp>

// JSON forms of the clip model, as the tool's saved state holds them. Each record is an object whose
// members are its field names; absent optional fields are left out, URLs are absolute strings and
// bytes standard Base64. Writing with nlohmann::ordered_json keeps the members in field order.
//
// Reading is strict where a record would otherwise be wrong: a missing or mistyped required member,
// or a URL that is not valid, throws FCPXMLError(invalidJSON) and fails the whole read. A null or
// missing optional member is absent; unknown members are ignored. Writing a number that JSON cannot
// carry (infinity, NaN) throws FCPXMLError(unencodable), so nothing half-valid is ever stored.
// Float fields are written in their own shortest form (0.1, not 0.10000000149011612).
namespace vantrel::FCPXMLParser {

template <class Json> void to_json(Json& json, const ProjectFormat& value);
template <class Json> void to_json(Json& json, const DropItem& value);
template <class Json> void to_json(Json& json, const VolumePoint& value);
template <class Json> void to_json(Json& json, const FadeSpec& value);
template <class Json> void to_json(Json& json, const OuterCompound& value);
template <class Json> void to_json(Json& json, const AudioFilter::ParamOverride::Keyframe& value);
template <class Json> void to_json(Json& json, const AudioFilter::ParamOverride& value);
template <class Json> void to_json(Json& json, const AudioFilter& value);
template <class Json> void to_json(Json& json, const AudioClip& value);

template <class Json> void from_json(const Json& json, ProjectFormat& value);
template <class Json> void from_json(const Json& json, DropItem& value);
template <class Json> void from_json(const Json& json, VolumePoint& value);
template <class Json> void from_json(const Json& json, FadeSpec& value);
template <class Json> void from_json(const Json& json, OuterCompound& value);
template <class Json> void from_json(const Json& json, AudioFilter::ParamOverride::Keyframe& value);
template <class Json> void from_json(const Json& json, AudioFilter::ParamOverride& value);
template <class Json> void from_json(const Json& json, AudioFilter& value);
template <class Json> void from_json(const Json& json, AudioClip& value);

}  // namespace vantrel::FCPXMLParser

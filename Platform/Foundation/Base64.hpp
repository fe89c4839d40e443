#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Standard Base64 (RFC 4648 alphabet, "=" padding): the byte fields of FCPXML documents and of the
// stored clip model, and the plug-ins' binary parameters. Pure functions; any thread.
namespace vantrel::Base64 {

std::string encode(const std::vector<std::uint8_t>& bytes);

// Decodes text, skipping every character outside the alphabet and "=" (line breaks, indentation).
// Nothing when what remains is not whole padded Base64: a length that is not a multiple of four,
// more than two "=", or alphabet characters after padding. Empty text decodes to no bytes.
std::optional<std::vector<std::uint8_t>> decodeIgnoringUnknownCharacters(std::string_view text);

// Decodes text that is whole padded Base64 and nothing else: any character outside the alphabet
// and "=" (a line break included) gives nothing.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace vantrel::Base64

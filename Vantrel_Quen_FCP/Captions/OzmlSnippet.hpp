#pragma once

#include "Vantrel_Quen_FCP/CaptionData/PublishedParameter.hpp"

#include <cstdint>
#include <string>
#include <vector>

// The small Motion documents in which the editing host keeps the value of one parameter of a title
// effect: a channel header naming the parameter's factory, one parameter element and "</ozml>".
// Every line ends in a line feed and is indented with tabs; numbers are written in the C locale,
// doubles as the shortest text that reads back to the same value with ".0" on whole numbers.
//
// Names, ids, font names and option names are XML-escaped, so a template whose parameter is called
// `Tom & "Jerry" <1>` still gives a document the host can read. Pure functions; any thread.
namespace vantrel::OzmlSnippet {

// The flags word of a parameter without flags of its own.
inline constexpr std::int64_t kDefaultFlags = 8589934608;  // 0x200000010
// The bit added to a parameter's own flags.
inline constexpr std::int64_t kNativeFlagsBit = 4294967296;  // 0x100000000
// The bit cleared from a filter's enable flags.
inline constexpr std::int64_t kFilterDisabledBit = 32768;  // 0x8000

// The factories whose channel header opens a document.
inline constexpr const char* kValueChannelFactory = "fdc1944b229111d7b1c300039389b702";
inline constexpr const char* kFilterEnableFactory = "e7bf3809229011d798e500039389b702";
inline constexpr const char* kFontFactory = "8eafb077e84c45e1996a83033a3a2c49";

using Document = std::vector<std::uint8_t>;

// The eight header lines for the factory.
std::string channelHeader(const std::string& factoryUUID);

// A colour channel of fixed flags and range -6...8.
Document constantChannel(const std::string& name, std::int64_t id, double value);
// A number; its range is 0...100, widened to take the value.
Document scalarChannel(const std::string& name, const std::string& id, std::int64_t flags, double value);
Document checkBox(const std::string& name, const std::string& id, bool on);
Document filterEnable(const std::string& name, const std::string& id, std::int64_t flags);
Document font(const std::string& name, const std::string& id, const std::string& fontName,
              const std::string& defaultFontName);
// A pop-up menu with its choices, in order.
Document popUpMenu(const std::string& name, const std::string& id, std::int64_t flags, std::int64_t defaultTag,
                   std::int64_t valueTag, const std::vector<PublishedParameter::DropdownOption>& options);

}  // namespace vantrel::OzmlSnippet

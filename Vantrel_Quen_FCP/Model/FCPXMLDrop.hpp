#pragma once

#include "Platform/XML/XMLDocument.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// What the caption tool's drop area takes: the editing host's FCPXML drag types, preferring the
// newest, and FCPXML files dragged from a file manager. A drop becomes a parsed document, or one of
// two refusals the area shows, each with its own cause: a library or an event (the tool works on
// projects and clips), or data that cannot be read as a project (not an XML document, or a file
// that cannot be read) rather than a drop that silently does nothing. A file from a file manager
// that holds a library or an event with one project, as the host exports projects, gives that
// project; the refusal of libraries and events binds the host's drags. Parsing loads no DTD or
// entity and reaches no network. Main thread.
namespace FCPXMLDrop {

// In order of preference.
const std::vector<std::string>& fcpPasteboardTypes();
// The drag-and-drop MIME type of a list of file URLs.
constexpr const char* kFileURLsType = "text/uri-list";

// True when the drag offers one of the host's types, or a file that looks like FCPXML
// (".fcpxml", or an ".fcpxmld" bundle).
bool accepts(const std::vector<std::string>& offeredTypes, const std::vector<std::filesystem::path>& files);

struct Result {
    enum class Outcome { document, refused, unreadable, notTaken };
    Outcome outcome = Outcome::notTaken;
    std::optional<XMLDocument> document;
};

// Reads the drop: the first host type (in order of preference) that is offered and has data, else
// the first FCPXML file. `dataForType` gives the data of an offered type, or nothing.
Result read(const std::vector<std::string>& offeredTypes,
            const std::function<std::optional<std::string>(const std::string& type)>& dataForType,
            const std::vector<std::filesystem::path>& files);

}  // namespace FCPXMLDrop

}  // namespace vantrel

#include "Vantrel_Quen_FCP/Model/FCPXMLDrop.hpp"

#include "Platform/XML/XMLError.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLParser.hpp"

#include <algorithm>

namespace vantrel::FCPXMLDrop {

namespace {

bool isFCPXMLFile(const std::filesystem::path& file) {
    return file.extension() == ".fcpxml" || file.extension() == ".fcpxmld";
}

// An ".fcpxmld" bundle keeps its document as "Info.fcpxml" inside.
std::filesystem::path documentFile(const std::filesystem::path& file) {
    std::error_code error;
    if (std::filesystem::is_directory(file, error)) {
        return file / "Info.fcpxml";
    }
    return file;
}

// Where a drop comes from: the host's drag, whose rule refuses libraries and events, or a file from
// a file manager, as the host exports its projects: wrapped in a library or an event.
enum class Source { hostDrag, file };

template <typename Parse>
Result documentResult(Parse&& parse, Source source) {
    Result result;
    try {
        result.document = parse();
    } catch (const XMLError&) {
        result.outcome = Result::Outcome::unreadable;
        return result;
    }
    if (FCPXMLParser::containsLibraryOrEvent(*result.document)) {
        // A file's one project is read as its own export would be; with several, which one is
        // meant cannot be told, and the drop is refused as a library is.
        if (source == Source::file && FCPXMLParser::exportedProjectNames(*result.document).size() == 1) {
            result.document = FCPXMLParser::exportedProjectDocument(*result.document, 0);
            result.outcome = Result::Outcome::document;
            return result;
        }
        result.document.reset();
        result.outcome = Result::Outcome::refused;
        return result;
    }
    result.outcome = Result::Outcome::document;
    return result;
}

}  // namespace

const std::vector<std::string>& fcpPasteboardTypes() {
    static const std::vector<std::string> types{"com.apple.finalcutpro.xml.v1-10", "com.apple.finalcutpro.xml.v1-9",
                                                "com.apple.finalcutpro.xml"};
    return types;
}

bool accepts(const std::vector<std::string>& offeredTypes, const std::vector<std::filesystem::path>& files) {
    for (const auto& type : fcpPasteboardTypes()) {
        if (std::find(offeredTypes.begin(), offeredTypes.end(), type) != offeredTypes.end()) {
            return true;
        }
    }
    return std::any_of(files.begin(), files.end(), isFCPXMLFile);
}

Result read(const std::vector<std::string>& offeredTypes,
            const std::function<std::optional<std::string>(const std::string& type)>& dataForType,
            const std::vector<std::filesystem::path>& files) {
    for (const auto& type : fcpPasteboardTypes()) {
        if (std::find(offeredTypes.begin(), offeredTypes.end(), type) == offeredTypes.end()) {
            continue;
        }
        if (const auto data = dataForType(type)) {
            return documentResult([&] { return XMLDocument::parse(*data); }, Source::hostDrag);
        }
    }
    for (const auto& file : files) {
        if (isFCPXMLFile(file)) {
            // Read in pieces as the parse goes: a long project is never held twice.
            return documentResult([&] { return XMLDocument::parseFile(documentFile(file)); }, Source::file);
        }
    }
    return {};
}

}  // namespace vantrel::FCPXMLDrop

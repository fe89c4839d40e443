#include "Vantrel_Quen_FCP/Model/FCPXMLDrop.hpp"

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/XML/XMLError.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLParser.hpp"

#include <algorithm>

namespace vantrel::FCPXMLDrop {

namespace {

bool isFCPXMLFile(const std::filesystem::path& file) {
    return file.extension() == ".fcpxml" || file.extension() == ".fcpxmld";
}

// An ".fcpxmld" bundle keeps its document as "Info.fcpxml" inside.
std::optional<std::string> fileData(const std::filesystem::path& file) {
    std::error_code error;
    if (std::filesystem::is_directory(file, error)) {
        return readFileContents(file / "Info.fcpxml");
    }
    return readFileContents(file);
}

Result documentResult(const std::string& data) {
    Result result;
    try {
        result.document = XMLDocument::parse(data);
    } catch (const XMLError&) {
        result.outcome = Result::Outcome::unreadable;
        return result;
    }
    if (FCPXMLParser::containsLibraryOrEvent(*result.document)) {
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
            return documentResult(*data);
        }
    }
    for (const auto& file : files) {
        if (isFCPXMLFile(file)) {
            const auto data = fileData(file);
            return data ? documentResult(*data) : Result{Result::Outcome::unreadable, std::nullopt};
        }
    }
    return {};
}

}  // namespace vantrel::FCPXMLDrop

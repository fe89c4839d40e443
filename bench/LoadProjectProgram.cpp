// bench-load-project: loads a dropped FCPXML project into the caption tool's model the way a drop
// does (read the file, parse it, refuse a library or an event, load the clips, drop items and
// format), and nothing else; the whole-process counterpart of `xmllint --noout` in the project
// load benchmark. With --parse-only it stops once the document is parsed.
//
//   bench-load-project [--parse-only] FILE

#include <cstdio>
#include <string_view>

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/XML/XMLDocument.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLParser.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Model/ProjectImport.hpp"

int main(int argc, char** argv) {
    using namespace vantrel;
    const bool parseOnly = argc == 3 && std::string_view(argv[1]) == "--parse-only";
    if (argc != 2 && !parseOnly) {
        std::fputs("usage: bench-load-project [--parse-only] FILE\n", stderr);
        return 2;
    }
    const char* path = argv[argc - 1];
    const auto data = readFileContents(path);
    if (!data) {
        std::fprintf(stderr, "bench-load-project: cannot read %s\n", path);
        return 1;
    }
    try {
        const XMLDocument document = XMLDocument::parse(*data);
        if (parseOnly) {
            return 0;
        }
        if (FCPXMLParser::containsLibraryOrEvent(document)) {
            std::fputs("bench-load-project: a library or an event is refused\n", stderr);
            return 1;
        }
        AudioModel model;
        ProjectImport::loadProject(model, document);
        std::printf("%zu dialogue clips, %zu clips, %zu left out\n", model.audioClips.get().size(),
                    model.allAudioClips.get().size(), model.excludedClipNames.get().size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench-load-project: %s\n", e.what());
        return 1;
    }
    return 0;
}

// bench-load-project: loads a dropped FCPXML project into the caption tool's model the way a drop
// does (read and parse the file, refuse a library or an event, load the clips, drop items and
// format), and nothing else; the whole-process counterpart of `xmllint --noout` in the project
// load benchmark. With --parse-only it stops once the document is parsed.
//
//   bench-load-project [--parse-only] FILE

#include <cstdio>
#include <string_view>

#include "Platform/XML/XMLDocument.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Model/FCPXMLDrop.hpp"
#include "Vantrel_Quen_FCP/Model/ProjectImport.hpp"

int main(int argc, char** argv) {
    using namespace vantrel;
    const bool parseOnly = argc == 3 && std::string_view(argv[1]) == "--parse-only";
    if (argc != 2 && !parseOnly) {
        std::fputs("usage: bench-load-project [--parse-only] FILE\n", stderr);
        return 2;
    }
    const char* path = argv[argc - 1];
    try {
        if (parseOnly) {
            XMLDocument::parseFile(path);
            return 0;
        }
        const auto drop = FCPXMLDrop::read({}, nullptr, {path});
        if (drop.outcome != FCPXMLDrop::Result::Outcome::document) {
            std::fprintf(stderr, "bench-load-project: %s was not taken as a project\n", path);
            return 1;
        }
        AudioModel model;
        ProjectImport::loadProject(model, *drop.document);
        std::printf("%zu dialogue clips, %zu clips, %zu left out\n", model.audioClips.get().size(),
                    model.allAudioClips.get().size(), model.excludedClipNames.get().size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench-load-project: %s\n", e.what());
        return 1;
    }
    return 0;
}

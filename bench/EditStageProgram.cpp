// bench-edit-stage: the caption tool's Edit stage on the offscreen platform, built for one clip
// whose transcript the state folder holds (imported cues or stored words), shown and drawn once;
// with --rows-only it reads the same transcript and builds the transcript rows without any view.
// The whole-process pair of the Edit stage benchmark.
//
//   bench-edit-stage [--rows-only] STATE_FOLDER

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <QApplication>
#include <QPixmap>

#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Transcription/TranscriptRows.hpp"
#include "Vantrel_Quen_FCP/Transcription/TranscriptionStore.hpp"
#include "Vantrel_Quen_FCP/Views/AudioEditView.hpp"

namespace {

// The one clip the benchmark files its transcript under.
vantrel::FCPXMLParser::AudioClip benchClip() {
    vantrel::FCPXMLParser::AudioClip clip;
    clip.name = "Interview";
    clip.url = "file:///media/interview.wav";
    clip.sourceDuration = 200000;
    clip.end = 200000;
    return clip;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vantrel;
    const bool rowsOnly = argc == 3 && std::string_view(argv[1]) == "--rows-only";
    if (argc != 2 && !rowsOnly) {
        std::fputs("usage: bench-edit-stage [--rows-only] STATE_FOLDER\n", stderr);
        return 2;
    }
    ::setenv("XDG_DATA_HOME", argv[argc - 1], 1);
    TranscriptionStore store;
    if (rowsOnly) {
        const auto rows = buildTranscriptRows({benchClip()}, std::nullopt, "Bench", store);
        std::printf("%zu rows\n", rows.size());
        return 0;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    auto model = std::make_shared<AudioModel>();
    model->audioClips = {benchClip()};
    Observable<bool> isProcessing{false};
    AudioEditView view(model, isProcessing, store);
    view.resize(1400, 900);
    view.show();
    QApplication::processEvents();
    const QPixmap drawn = view.grab();
    std::printf("%zu rows, drawn %dx%d\n", view.viewModel().rows.get().size(), drawn.width(), drawn.height());
    return 0;
}

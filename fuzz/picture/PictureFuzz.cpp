// A picture a user drops (on the drawing plug-in's layer list) or a preview a catalogue downloads:
// decoded as the layer import and the library previews decode it. An animated GIF preview of the
// caption template picker is opened as its view opens it, with the size rule read from the header
// before any frame is decoded.

#include "Platform/Media/ImageDecoder.hpp"
#include "Platform/Media/MediaError.hpp"
#include "Skorra/Plugin/Core/SkorraLayerImport.hpp"
#include "Vantrel_Quen_FCP/SharedControls/AnimatedGifView.hpp"
#include "fuzz/FuzzSupport.hpp"

#include <QApplication>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel;
    static QApplication* application = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "fuzz-picture";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    (void)application;
    const std::string_view bytes = fuzz::inputText(data, size);
    const auto file = fuzz::writeScratchFile("drop.png", bytes);
    (void)SkorraImageLayerForFile(file);
    try {
        (void)decodeImageData(bytes, {.maxPixels = 4096ull * 4096, .maxSide = 256}, "preview");
    } catch (const MediaError&) {
    }
    const auto gif = fuzz::writeScratchFile("preview.gif", bytes);
    AnimatedGifView view(QString::fromStdString(gif.string()));
    (void)view.sizeHint();
    return 0;
}

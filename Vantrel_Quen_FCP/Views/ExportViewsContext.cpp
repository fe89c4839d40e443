/*
 * Assembles the set of services the export views run with, wired to the program's shared
 * instances. Stores are passed as plain pointers to shared objects, while the HTTP client and the
 * keyboard are held by shared pointers. Answers that can change while the views are open are given
 * as functions, so they are worked out at each call and not when the context is built. The paste
 * environment gets the pasteboard, the keyboard, a main-queue timer, the process to address and
 * the drag probe's payload.
 */
#include "Vantrel_Quen_FCP/Views/ExportViewsContext.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/Logger.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/Net/HttpClient.hpp"
#include "Platform/Pasteboard/Pasteboard.hpp"
#include "Platform/Pasteboard/SyntheticKeyboard.hpp"
#include "Vantrel_Quen_FCP/Captions/CaptionStyleSettings.hpp"
#include "Vantrel_Quen_FCP/Captions/FCPNativePasteboardBuilder.hpp"
#include "Vantrel_Quen_FCP/Captions/FCPTitlePasteboardBuilder.hpp"
#include "Vantrel_Quen_FCP/Captions/FinalCutProLocator.hpp"
#include "Vantrel_Quen_FCP/Model/CaptionExport.hpp"
#include "Vantrel_Quen_FCP/SharedControlModels/FontFavorites.hpp"
#include "Vantrel_Quen_FCP/SpeechModels/AudioSetupSettings.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"
#include "Vantrel_Quen_FCP/Transcription/TranscriptionStore.hpp"
#include "Vantrel_Quen_FCP/Views/QtExportDestination.hpp"

#include <QDesktopServices>

namespace vantrel {

ExportViewsContext ExportViewsContext::standard() {
    ExportViewsContext context;
    context.parameterStore = &TemplatePublishedParamsStore::shared();
    context.textStyleDefaults = &TextStyleDefaults::shared();
    context.captionStyleDefaults = &CaptionStyleDefaults::shared();
    context.fontFavorites = &FontFavorites::shared();
    context.transcriptionStore = &TranscriptionStore::shared();
    context.folders = TemplateFolders::shared();
    context.templatePicker = TemplatePickerModel::Environment::standard();
    context.http = std::make_shared<HttpClient>();
    context.isSubtitleTemplateAvailable = [] { return FinalCutProLocator::isSubtitleTemplateAvailable(); };
    // Read at each call, so a language chosen after the context was made is still picked up.
    context.language = [] { return AudioSetupSettings::shared().selectedLanguage; };
    // Each call makes a new destination, owned by the caller and tied to the widget that started
    // the export.
    context.makeDestination = [](QWidget* parent) -> std::unique_ptr<ExportDestination> {
        return std::make_unique<QtExportDestination>(parent);
    };
    // This function goes to the shared stores itself and does not look at the context's fields.
    // Code that replaces parameterStore, folders or language for its own use has to replace this
    // function too if the payload should follow.
    context.pasteboardData = [](const AudioModel& model, const std::vector<AudioEditRow>& rows) {
        return CaptionExport::fcpPasteboardData(model, rows, AudioSetupSettings::shared().selectedLanguage,
                                                TemplatePublishedParamsStore::shared(), TemplateFolders::shared());
    };
    // One keyboard object serves both the paste and the permission test below; each holds a
    // reference, so it lives until the last copy of either is gone.
    std::shared_ptr<SyntheticKeyboard> keyboard = SyntheticKeyboard::system();
    context.paste.pasteboard = &Pasteboard::general();
    context.paste.keyboard = keyboard;
    context.paste.afterOnMain = [](std::chrono::milliseconds delay, std::function<void()> work) {
        DispatchQueue::main().after(delay, std::move(work));
    };
    // The host carries the extension in its own process.
    context.paste.hostProcessID = [] { return std::optional(ProcessInfo::currentProcess().processID); };
    // A standard exception while the probe is built is logged and becomes an empty result, so the
    // paste sequence gets no payload instead of an exception.
    context.paste.probePayload = []() -> std::optional<FCPPasteSequence::Payload> {
        try {
            return FCPNativePasteboardBuilder::probePayload(FCPNativePasteboardBuilder::extensionBundle());
        } catch (const std::exception& error) {
            Logger("com.vantrel", "export").error(std::string("drag probe: ") + error.what());
            return std::nullopt;
        }
    };
    context.isAccessibilityTrusted = [keyboard] { return keyboard->isAvailable(); };
    context.openLink = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return context;
}

}  // namespace vantrel

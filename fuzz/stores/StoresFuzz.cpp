// The files the tools keep their state and settings in, which another version, another process or
// a user's editor may have written: the input's first byte picks the file, the rest is its
// content. Each is read as the tools read it at start (the stores load their files on creation).

#include "Platform/Foundation/UserDefaults.hpp"
#include "Vantrel_Quen_FCP/CaptionData/TemplateFolders.hpp"
#include "Vantrel_Quen_FCP/Media/ApplicationSupport.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Templates/Community/CommunityRepository.hpp"
#include "Vantrel_Quen_FCP/Templates/CustomTemplateStore.hpp"
#include "Vantrel_Quen_FCP/Templates/InstalledTemplateVersions.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"
#include "Vantrel_Quen_FCP/Transcription/TranscriptionStore.hpp"
#include "fuzz/FuzzSupport.hpp"

#include <array>
#include <cstdlib>

namespace {

// The tool model's state file: read, then written again as the model saves it.
void readModelState(std::string_view bytes) {
    using vantrel::AudioModel;
    const auto document = nlohmann::json::parse(bytes, nullptr, false);
    if (document.is_discarded()) {
        return;
    }
    if (const auto state = AudioModel::PersistedState::fromJSON(document)) {
        // g++ keeps warning about a parse whose result is cast away, so it is named.
        const auto written = nlohmann::json::parse(state->toJSON().dump());
        (void)written;
    }
}

void writeStoreFile(const std::string& filename, std::string_view bytes) {
    const auto path = vantrel::applicationSupportURL(filename);
    if (!path) {
        std::abort();
    }
    std::filesystem::create_directories(path->parent_path());
    std::ofstream(*path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel;
    (void)fuzz::scratchFolder();
    if (size == 0) {
        return 0;
    }
    const std::string_view bytes = fuzz::inputText(data + 1, size - 1);
    static const std::array<const char*, 4> transcriptionFiles{TranscriptionStore::kWordsFile,
                                                               TranscriptionStore::kEditsFile,
                                                               TranscriptionStore::kBreaksFile, TranscriptionStore::kSRTFile};
    switch (data[0] % 9) {
        case 0:
            readModelState(bytes);
            break;
        case 1:
            writeStoreFile(CustomTemplateStore::filename, bytes);
            (void)CustomTemplateStore();
            break;
        case 2:
            writeStoreFile(InstalledTemplateVersions::filename, bytes);
            (void)InstalledTemplateVersions();
            break;
        case 3:
            writeStoreFile(TemplatePublishedParamsStore::filename, bytes);
            (void)TemplatePublishedParamsStore();
            break;
        case 4: {
            // The extension's settings domain.
            const UserDefaults settings("com.vantrel", fuzz::scratchFolder() / "settings");
            std::filesystem::create_directories(settings.filePath().parent_path());
            std::ofstream(settings.filePath(), std::ios::binary | std::ios::trunc)
                .write(bytes.data(), std::streamsize(bytes.size()));
            (void)TemplateFolders::fromSettings(settings);
            (void)CommunityRepository::fromSettings(settings);
            break;
        }
        default:
            writeStoreFile(transcriptionFiles[data[0] % 9 - 5], bytes);
            (void)TranscriptionStore();
            break;
    }
    return 0;
}

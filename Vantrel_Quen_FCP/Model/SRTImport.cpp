/*
 * Reads SubRip files into cues and attaches cues to the project or to one clip. A chosen file is
 * read on a serial background queue and its result handed back on the main queue. The import
 * functions are separate from that: they take parsed cues, write them to the store, and only then
 * raise the model's version counter, so whoever reacts to the counter finds the new cues.
 */
#include "Vantrel_Quen_FCP/Model/SRTImport.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Text/UnicodeText.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Transcription/TranscriptionStore.hpp"

#include <fstream>
#include <system_error>
#include <vector>

namespace vantrel::SRTImport {

namespace {

// The pointer goes into the model's own list, so it holds only until audioClips is replaced. Null
// covers negative indices too, among them the -1 that stands for the project-wide captions.
const FCPXMLParser::AudioClip* clipAt(const AudioModel& model, std::int64_t index) {
    const auto& clips = model.audioClips.get();
    if (index < 0 || index >= static_cast<std::int64_t>(clips.size())) {
        return nullptr;
    }
    return &clips[static_cast<std::size_t>(index)];
}

}  // namespace

SRTFileRead readSRTFile(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    std::error_code error;
    // Not followed by a read: a pipe blocks on opening, a device may never end.
    const auto status = std::filesystem::status(file, error);
    if (error) {
        return {};
    }
    if (!std::filesystem::is_regular_file(status)) {
        return {std::nullopt, "\"" + name + "\" was not imported: it is not a file."};
    }
    const std::string tooLarge = "\"" + name + "\" was not imported: at over " +
                                 std::to_string(kMaxSRTFileSizeBytes / (1024 * 1024)) +
                                 " MB it is too large for a subtitle file.";
    const auto size = std::filesystem::file_size(file, error);
    // A file of exactly the limit passes. A failed size query is no refusal, because the read loop
    // enforces the limit as well.
    if (!error && size > kMaxSRTFileSizeBytes) {
        return {std::nullopt, tooLarge};
    }
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        return {};
    }
    // Read in blocks up to the limit: the file may have grown since its size was taken.
    std::string text;
    std::vector<char> block(64 * 1024);
    // The last block is usually short, which makes read() report failure although bytes arrived;
    // gcount keeps them. A file of 102400 bytes comes as 65536 and then 36864, and the next read
    // gives 0 and ends the loop.
    while (stream.read(block.data(), static_cast<std::streamsize>(block.size())) || stream.gcount() > 0) {
        text.append(block.data(), static_cast<std::size_t>(stream.gcount()));
        // Checked after each block, so the text passes the limit by one block at most.
        if (text.size() > kMaxSRTFileSizeBytes) {
            return {std::nullopt, tooLarge};
        }
    }
    // Only bad() tells a read error here, as fail() is also set at the normal end of the file.
    if (stream.bad()) {
        return {};
    }
    if (!isValidUTF8(text)) {
        // Subtitle files saved in a legacy encoding are common; guessing which one would import
        // wrong letters without a word, so the user is told what to do instead.
        return {std::nullopt,
                "\"" + name + "\" was not imported: it is not UTF-8 text. Save it as UTF-8 and import it again."};
    }
    auto cues = SRTCue::parse(text);
    if (cues.empty()) {
        return {};
    }
    return {std::move(cues), std::nullopt};
}

void readSRTFileInBackground(std::filesystem::path file, std::function<void(SRTFileRead)> done) {
    // One serial queue for the life of the process, so reads keep their order.
    static auto* queue = new DispatchQueue("com.vantrel.quen.srt-read");
    // The lambdas are mutable so that the callback and the result can be moved on rather than
    // copied.
    queue->async([file = std::move(file), done = std::move(done)]() mutable {
        auto result = readSRTFile(file);
        DispatchQueue::main().async(
            [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    });
}

void pickSRTFile(const std::function<std::optional<std::filesystem::path>()>& chooseFile,
                 std::function<void(SRTFileRead)> done) {
    // A missing chooser counts as a cancelled panel.
    auto file = chooseFile ? chooseFile() : std::nullopt;
    if (file) {
        readSRTFileInBackground(std::move(*file), std::move(done));
    }
}

void importProjectSRT(AudioModel& model, TranscriptionStore& store, const std::vector<SRTCue>& cues) {
    store.setProjectSRTCues(cues, model.projectName());
    // Clips already selected stay selected; without a selection the result is just {-1}. Being a
    // set, it holds one -1 however often a project file is imported.
    auto selection = model.editSelectedClips.get().value_or(std::set<std::int64_t>{});
    selection.insert(-1);
    model.editSelectedClips = std::move(selection);
    model.srtImportVersion = model.srtImportVersion + 1;
}

bool importSRT(AudioModel& model, TranscriptionStore& store, const std::vector<SRTCue>& cues, std::int64_t clipIndex) {
    const auto* clip = clipAt(model, clipIndex);
    // A stale index leaves the store and the version counter as they were.
    if (clip == nullptr) {
        return false;
    }
    store.setSRTCues(cues, *clip);
    model.srtImportVersion = model.srtImportVersion + 1;
    return true;
}

void removeSRT(AudioModel& model, TranscriptionStore& store, std::int64_t clipIndex) {
    const auto* clip = clipAt(model, clipIndex);
    if (clip == nullptr) {
        return;
    }
    store.removeSRTCues(*clip);
    model.srtImportVersion = model.srtImportVersion + 1;
}

}  // namespace vantrel::SRTImport

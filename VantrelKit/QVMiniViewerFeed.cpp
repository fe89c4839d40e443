/*
 * Passes pictures from a renderer to a reader through files: raw RGBA pixels beside a small JSON
 * descriptor, with a request file going the other way. The free functions write and load these
 * files, while the feed object reads a render's textures back on the calling thread and leaves the
 * file writing to a background job. publish finds out whether a request file exists, and the
 * channel 1 and aux calls go by its answer, so publish has to come first in a render. The calls
 * and the job share one state under a mutex, where a rising generation tells the job whether to
 * write again.
 */
#include "VantrelKit/QVMiniViewerFeed.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/GPU/GPUError.hpp"
#include "Platform/GPU/GPUPixelConversion.hpp"
#include "VantrelKit/QVLog.hpp"

namespace vantrel {

namespace {

// Written into descriptors and requests alike. The loaders accept this number alone, so raising it
// makes them ignore files written before.
constexpr int kVersion = 1;
// A descriptor or request is a few hundred bytes; anything much larger is not one of ours.
constexpr std::uintmax_t kMaxJSONBytes = 64 * 1024;

// Only the last extension is replaced, so "a.json" gives "a.rgba", or "a.aux0.rgba" with an aux
// suffix. Writer and loader both derive pixel paths here and so agree on them without storing a
// path in the descriptor.
std::filesystem::path pixelPath(const std::filesystem::path& descriptorPath, const std::string& suffix = ".rgba") {
    std::filesystem::path path = descriptorPath;
    return path.replace_extension(suffix);
}

std::string auxSuffix(std::size_t index) { return ".aux" + std::to_string(index) + ".rgba"; }

// A view into the frame's own storage, so the frame must outlive its use.
std::string_view bytesOf(const QVMiniViewerFrame& frame) {
    return {reinterpret_cast<const char*>(frame.rgba.data()), frame.rgba.size()};
}

// Turns a failure into a log line and false, so a caller can leave an unwritten image out of the
// descriptor. False can also mean that the bytes were written but the permissions could not be
// set.
bool writePrivately(const std::filesystem::path& path, std::string_view bytes) {
    try {
        writeFileAtomically(path, bytes);
        std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::replace);
        return true;
    } catch (const std::exception& e) {
        QVLog::shared().logFlagValue(2, __FILE__, __func__, __LINE__, "[MiniFeed] cannot write %s: %s",
                                     path.filename().c_str(), e.what());
        return false;
    }
}

// The size is checked before the buffer is allocated, so an oversized file costs no memory. A file
// that shrinks before the read fails it and gives nothing.
std::optional<std::string> readSmallFile(const std::filesystem::path& path, std::uintmax_t maxBytes) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > maxBytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) return std::nullopt;
    return bytes;
}

bool validSize(std::uint32_t width, std::uint32_t height) {
    return width > 0 && height > 0 && width <= kQVMiniViewerMaxSide && height <= kQVMiniViewerMaxSide;
}

// One factor is widened to size_t first, so the product is not formed in 32 bits. The time must be
// finite because JSON has no NaN or infinity: it would be written as null, which the loader
// refuses.
bool wellFormed(const QVMiniViewerFrame& frame) {
    return validSize(frame.width, frame.height) && frame.rgba.size() == std::size_t(frame.width) * frame.height * 4 &&
           std::isfinite(frame.timeSeconds);
}

// The primary frame's pixels, then the descriptor with `extra` members: a reader that sees the new
// descriptor finds pixels of its size.
bool publishPrimary(const std::filesystem::path& descriptorPath, const QVMiniViewerFrame& frame,
                    nlohmann::json extra = nlohmann::json::object()) {
    if (descriptorPath.empty() || !wellFormed(frame)) {
        QVLog::shared().logFlagValue(2, __FILE__, __func__, __LINE__, "[MiniFeed] refused a malformed frame");
        return false;
    }
    // When the pixels cannot be written, the descriptor is left as it was.
    if (!writePrivately(pixelPath(descriptorPath), bytesOf(frame))) return false;
    // Set after the extra members, so an extra of the same name cannot replace them.
    extra["version"] = kVersion;
    extra["width"] = frame.width;
    extra["height"] = frame.height;
    extra["timeSeconds"] = frame.timeSeconds;
    return writePrivately(descriptorPath, extra.dump());
}

nlohmann::json sizeMembers(const QVMiniViewerFrame& frame) { return {{"width", frame.width}, {"height", frame.height}}; }

// A side image the descriptor lists as {"width", "height"}, with its pixels in `path`.
std::optional<QVMiniViewerFrame> loadSideFrame(const nlohmann::json& listed, const std::filesystem::path& path,
                                               double timeSeconds) {
    // The writer lists a missing aux image as null, which ends here.
    if (!listed.is_object()) return std::nullopt;
    const auto width = listed.find("width"), height = listed.find("height");
    // Compared as 64-bit values before the narrowing below: a listed width of 4294967297 would
    // otherwise become 1 and pass. Negative and fractional numbers are not unsigned and are
    // refused too.
    if (width == listed.end() || height == listed.end() || !width->is_number_unsigned() || !height->is_number_unsigned() ||
        width->get<std::uint64_t>() > kQVMiniViewerMaxSide || height->get<std::uint64_t>() > kQVMiniViewerMaxSide) {
        return std::nullopt;
    }
    QVMiniViewerFrame frame;
    frame.width = static_cast<std::uint32_t>(width->get<std::uint64_t>());
    frame.height = static_cast<std::uint32_t>(height->get<std::uint64_t>());
    frame.timeSeconds = timeSeconds;
    if (!validSize(frame.width, frame.height)) return std::nullopt;
    const std::uintmax_t expected = std::uintmax_t(frame.width) * frame.height * 4;
    // The expected size is also the read limit, so a longer file is refused unread and a shorter
    // one by the comparison. A 100 x 50 image needs exactly 20000 bytes.
    const auto pixels = readSmallFile(path, expected);
    if (!pixels || pixels->size() != expected) return std::nullopt;
    frame.rgba.assign(pixels->begin(), pixels->end());
    return frame;
}

// Unusable elements are dropped and the rest close up, so [1, null, 3] gives {1, 3} and positions
// may shift. Anything but an array gives an empty list.
std::vector<double> finiteNumbers(const nlohmann::json& value) {
    std::vector<double> out;
    if (!value.is_array()) return out;
    for (const auto& element : value) {
        if (element.is_number() && std::isfinite(element.get<double>())) out.push_back(element.get<double>());
    }
    return out;
}

// A tile's or texture's picture as a frame, top row first (tiles hold the bottom row first);
// nothing when it cannot be read back.
std::shared_ptr<const QVMiniViewerFrame> readBackFrame(const GPUTexture& texture, double timeSeconds) {
    try {
        auto frame = std::make_shared<QVMiniViewerFrame>();
        frame->width = texture.width();
        frame->height = texture.height();
        // A time that is not finite becomes 0, because wellFormed would otherwise reject the whole
        // picture for it.
        frame->timeSeconds = std::isfinite(timeSeconds) ? timeSeconds : 0;
        frame->rgba = GPUReadBackRGBA8(texture, GPURowOrder::reversed);
        if (!wellFormed(*frame)) return nullptr;
        return frame;
    } catch (const GPUError& e) {
        QVLog::shared().logFlagValue(2, __FILE__, __func__, __LINE__, "[MiniFeed] cannot read a picture back: %s",
                                     e.what());
        return nullptr;
    }
}

}  // namespace

// Writes on the calling thread, with none of the gathering, side images or state members that the
// feed object adds.
bool QVMiniViewerFeedPublish(const std::filesystem::path& descriptorPath, const QVMiniViewerFrame& frame) {
    return publishPrimary(descriptorPath, frame);
}

std::optional<QVMiniViewerFrame> QVMiniViewerFeedLoad(const std::filesystem::path& descriptorPath) {
    if (descriptorPath.empty()) return std::nullopt;
    const auto text = readSmallFile(descriptorPath, kMaxJSONBytes);
    if (!text) return std::nullopt;
    // With exceptions turned off, malformed text parses to a discarded value, which fails the
    // object test below. A missing version reads as 0 and is refused as well.
    const nlohmann::json descriptor = nlohmann::json::parse(*text, nullptr, false);
    if (!descriptor.is_object() || descriptor.value("version", 0) != kVersion) return std::nullopt;
    const auto width = descriptor.find("width");
    const auto height = descriptor.find("height");
    const auto time = descriptor.find("timeSeconds");
    if (width == descriptor.end() || height == descriptor.end() || !width->is_number_unsigned() ||
        !height->is_number_unsigned() || time == descriptor.end() || !time->is_number()) {
        return std::nullopt;
    }
    QVMiniViewerFrame frame;
    const auto w = width->get<std::uint64_t>(), h = height->get<std::uint64_t>();
    // Checked before the casts to 32 bits, which would drop the high bits of a larger number.
    if (w > kQVMiniViewerMaxSide || h > kQVMiniViewerMaxSide) return std::nullopt;
    frame.width = static_cast<std::uint32_t>(w);
    frame.height = static_cast<std::uint32_t>(h);
    frame.timeSeconds = time->get<double>();
    if (!validSize(frame.width, frame.height) || !std::isfinite(frame.timeSeconds)) return std::nullopt;
    const std::uintmax_t expected = std::uintmax_t(frame.width) * frame.height * 4;
    // Pixels and descriptor are replaced one after the other, so a reader may come between the two
    // and meet pixels of another size. It then gets nothing, and a later load can succeed.
    const auto pixels = readSmallFile(pixelPath(descriptorPath), expected);
    if (!pixels || pixels->size() != expected) return std::nullopt;
    frame.rgba.assign(pixels->begin(), pixels->end());
    return frame;
}

std::shared_ptr<GPUTexture> QVMiniViewerFeedLoadPrimarySource(const std::filesystem::path& descriptorPath,
                                                              GPUDevice& device) {
    const auto frame = QVMiniViewerFeedLoad(descriptorPath);
    if (!frame) return nullptr;
    try {
        auto texture = device.makeTexture({frame->width, frame->height, GPUPixelFormat::rgba8Unorm,
                                           GPUTextureUsage::shaderRead, 1});
        // The rows are packed as in the file, without padding: 640 pixels make a row of 2560
        // bytes.
        texture->replaceRegion({0, 0, frame->width, frame->height}, frame->rgba.data(), std::size_t(frame->width) * 4);
        return texture;
    } catch (const GPUError& e) {
        QVLog::shared().logFlagValue(2, __FILE__, __func__, __LINE__, "[MiniFeed] cannot upload the feed: %s", e.what());
        return nullptr;
    }
}

bool QVMiniViewerFeedWriteRequest(const std::filesystem::path& requestPath, std::vector<double> times) {
    if (requestPath.empty()) return false;
    // Non-finite times go before the sort, because NaN has no place in the ordering that std::sort
    // relies on. Equal times must then be neighbours for std::unique to drop them: {3, NaN, 1, 3}
    // becomes {1, 3}.
    times.erase(std::remove_if(times.begin(), times.end(), [](double t) { return !std::isfinite(t); }), times.end());
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    // Cut after sorting, so the earliest times are the ones kept. An empty list is still written,
    // and the file's presence alone makes publish treat the feed as listened to.
    if (times.size() > kQVMiniViewerMaxRequestTimes) times.resize(kQVMiniViewerMaxRequestTimes);
    const nlohmann::json request = {{"version", kVersion}, {"times", times}};
    return writePrivately(requestPath, request.dump());
}

std::vector<double> QVMiniViewerFeedReadRequest(const std::filesystem::path& requestPath) {
    if (requestPath.empty()) return {};
    const auto text = readSmallFile(requestPath, kMaxJSONBytes);
    if (!text) return {};
    const nlohmann::json request = nlohmann::json::parse(*text, nullptr, false);
    if (!request.is_object() || request.value("version", 0) != kVersion) return {};
    const auto times = request.find("times");
    // A longer list is refused rather than cut, since the writer above keeps within the same
    // limit.
    if (times == request.end() || !times->is_array() || times->size() > kQVMiniViewerMaxRequestTimes) return {};
    std::vector<double> out;
    for (const auto& time : *times) {
        // One bad entry voids the whole request, unlike finiteNumbers, which skips it. An empty
        // result can therefore mean no file, an unusable one or a request without times.
        if (!time.is_number() || !std::isfinite(time.get<double>())) return {};
        out.push_back(time.get<double>());
    }
    return out;
}

std::optional<QVMiniViewerFeedInputs> QVMiniViewerFeedLoadInputs(const std::filesystem::path& descriptorPath) {
    auto primary = QVMiniViewerFeedLoad(descriptorPath);
    if (!primary) return std::nullopt;
    // The primary loader returns only the frame, so the descriptor is read again for the rest. It
    // may have been removed or replaced in between, hence the second object test.
    const auto text = readSmallFile(descriptorPath, kMaxJSONBytes);
    const nlohmann::json descriptor = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    if (!descriptor.is_object()) return std::nullopt;
    QVMiniViewerFeedInputs inputs;
    inputs.primary = std::move(*primary);
    const double time = inputs.primary.timeSeconds;
    if (const auto channel1 = descriptor.find("channel1"); channel1 != descriptor.end()) {
        // A side image that cannot be loaded stays empty without failing the load. It takes the
        // primary's time, as the descriptor lists only sizes for side images.
        inputs.channel1 = loadSideFrame(*channel1, pixelPath(descriptorPath, ".channel1.rgba"), time);
    }
    if (const auto aux = descriptor.find("aux"); aux != descriptor.end() && aux->is_array()) {
        // As many as a shader can declare neighbour frames, and then some; never a listed flood.
        const std::size_t count = std::min<std::size_t>(aux->size(), 64);
        for (std::size_t k = 0; k < count; ++k) {
            // An unreadable image still takes its place as an empty entry, so index k here is
            // index k in the published textures.
            inputs.aux.push_back(loadSideFrame((*aux)[k], pixelPath(descriptorPath, auxSuffix(k)), time));
        }
    }
    QVMiniViewerFeedState& state = inputs.state;
    state.boundaryReqSecs = finiteNumbers(descriptor.value("boundaryReqSecs", nlohmann::json()));
    // A missing member is passed on as null, which finiteNumbers turns into an empty list.
    state.boundaryReqFracs = finiteNumbers(descriptor.value("boundaryReqFracs", nlohmann::json()));
    // Only a JSON true counts; a missing member, or a number such as 1, reads as false.
    const auto flag = [&](const char* name) {
        const auto found = descriptor.find(name);
        return found != descriptor.end() && found->is_boolean() && found->get<bool>();
    };
    state.multiSlotActive = flag("multiSlotActive");
    state.changesOutputSize = flag("changesOutputSize");
    state.linearFloat = flag("linearFloat");
    state.fullResolution = flag("fullResolution");
    if (const auto tag = descriptor.find("defaultTag"); tag != descriptor.end() && tag->is_number()) {
        state.defaultTag = tag->get<double>();
    }
    return inputs;
}

// Swaps the marker inside the file name and keeps the folder: "x-miniviewer-feed-7.json" pairs
// with "x-miniviewer-request-7.json". A name without the marker gives an empty path, which publish
// takes as nobody listening.
std::filesystem::path QVMiniViewerFeedRequestPathForDescriptor(const std::filesystem::path& descriptorPath) {
    static constexpr std::string_view kFeed = "-miniviewer-feed-", kRequest = "-miniviewer-request-";
    std::string name = descriptorPath.filename().string();
    const auto at = name.find(kFeed);
    if (at == std::string::npos) return {};
    name.replace(at, kFeed.size(), kRequest);
    return descriptorPath.parent_path() / name;
}

// Held through a shared pointer that the queued job copies, so the job does not depend on the feed
// object for its lifetime. The members below are read and written under the mutex.
struct QVMiniViewerFeed::State {
    std::mutex mutex;
    std::condition_variable idle;
    // What the next write puts into the files.
    std::string descriptorPath;
    // Set by publish alone; the channel 1 and aux calls read it to decide whether a readback is
    // worth doing.
    bool listening = false;
    QVMiniViewerFeedState feedState;
    // The frames are const and shared, so the job can take them by copying pointers under the
    // mutex and read the pixels after releasing it.
    std::shared_ptr<const QVMiniViewerFrame> primary;
    std::shared_ptr<const QVMiniViewerFrame> channel1;
    std::vector<std::shared_ptr<const QVMiniViewerFrame>> aux;
    // The number of textures last passed in, nulls included. It is kept even when nobody listens,
    // so it can be larger than aux.size().
    std::size_t auxTextureCount = 0;
    std::uint64_t generation = 0;  // rises with every change the files must follow
    bool writing = false;          // a write is queued or running
    // The number of aux slots in the job's last pass, from which the next pass knows which
    // leftover files to remove.
    std::size_t auxFilesWritten = 0;
};

namespace {

// Writes the newest inputs until no newer ones arrived meanwhile. One at a time per feed.
void writeNewest(const std::shared_ptr<QVMiniViewerFeed::State>& state);

// A render publishes three times within microseconds; waiting this long first lets one write carry
// all three.
constexpr std::chrono::milliseconds kGatherDelay{5};

// Notes a change the files must follow and queues a write unless one is pending. Under the mutex.
void changedWhileListening(const std::shared_ptr<QVMiniViewerFeed::State>& state) {
    // Raised even when a write is pending, because that is how a running job learns that its copy
    // is out of date. Setting the writing flag under the same mutex keeps a second job from being
    // queued.
    ++state->generation;
    if (state->writing) return;
    state->writing = true;
    DispatchQueue::global(DispatchQueue::QualityOfService::background).after(kGatherDelay, [state] { writeNewest(state); });
}

}  // namespace

QVMiniViewerFeed::QVMiniViewerFeed() : state_(std::make_shared<State>()) {}

// Waits for a pending write, so the last published inputs are dealt with before the feed goes
// away.
QVMiniViewerFeed::~QVMiniViewerFeed() { flush(); }

void QVMiniViewerFeed::publish(const FxImageTile&, const std::vector<FxImageTile>& sources,
                               const std::string& descriptorPath, const QVMiniViewerFeedState& feedState) {
    const FxImageTile* chosen = nullptr;
    // The first clip tile with a surface wins, wherever it stands in the list. Without one, the
    // first tile of another kind that has a surface is used.
    for (const FxImageTile& tile : sources) {
        if (!tile.hasSurface()) continue;
        if (tile.imageSource == FxImageSource::clip) {
            chosen = &tile;
            break;
        }
        if (!chosen) chosen = &tile;
    }
    std::error_code error;
    const auto requestPath = QVMiniViewerFeedRequestPathForDescriptor(descriptorPath);
    // The overload with an error code does not throw: a path that cannot be examined counts as
    // nobody listening, and the render goes on without a readback.
    const bool listening = !descriptorPath.empty() && !requestPath.empty() && std::filesystem::exists(requestPath, error);
    std::shared_ptr<const QVMiniViewerFrame> primary;
    // Read back before the mutex is taken, so neither the job nor another caller waits for it.
    if (listening && chosen) primary = readBackFrame(*chosen->texture, chosen->mediaTime.seconds());
    std::lock_guard lock(state_->mutex);
    // Replaces publish's own share of the state; channel 1 and the aux images stay as their own
    // calls last left them. Without a listener the primary becomes null, and a write still pending
    // then finds nothing to write.
    state_->descriptorPath = descriptorPath;
    state_->listening = listening;
    state_->feedState = feedState;
    state_->primary = std::move(primary);
    if (listening) changedWhileListening(state_);
}

void QVMiniViewerFeed::publishChannel1(const FxImageTile&, const std::vector<FxImageTile>& sources,
                                       FxParameterID wellParameterID) {
    const FxImageTile* well = fxImageTileForParameterID(sources, wellParameterID);
    std::shared_ptr<const QVMiniViewerFrame> channel1;
    bool listening;
    {
        // The answer is copied and the mutex released, so that it is not held during the readback
        // below.
        std::lock_guard lock(state_->mutex);
        listening = state_->listening;
    }
    if (listening && well && well->hasSurface()) channel1 = readBackFrame(*well->texture, well->mediaTime.seconds());
    std::lock_guard lock(state_->mutex);
    // Stored even when null, so a well that has lost its picture also drops out of the next
    // descriptor.
    state_->channel1 = std::move(channel1);
    if (listening) changedWhileListening(state_);
}

void QVMiniViewerFeed::publishAuxTextures(const FxImageTile&, const std::vector<std::shared_ptr<GPUTexture>>& textures) {
    bool listening;
    double timeSeconds = 0;
    {
        std::lock_guard lock(state_->mutex);
        listening = state_->listening;
        // The textures carry no time of their own, so they take that of the primary frame, or 0
        // when there is none.
        if (state_->primary) timeSeconds = state_->primary->timeSeconds;
    }
    std::vector<std::shared_ptr<const QVMiniViewerFrame>> aux;
    if (listening) {
        // A null or unreadable texture is kept as a null entry, so the later ones hold their
        // index.
        for (const auto& texture : textures) aux.push_back(texture ? readBackFrame(*texture, timeSeconds) : nullptr);
    }
    std::lock_guard lock(state_->mutex);
    state_->auxTextureCount = textures.size();
    state_->aux = std::move(aux);
    if (listening) changedWhileListening(state_);
}

std::size_t QVMiniViewerFeed::auxTextureCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->auxTextureCount;
}

void QVMiniViewerFeed::flush() {
    std::unique_lock lock(state_->mutex);
    // Covers a job still in its gathering delay as well as one that is writing, and returns at
    // once when neither exists. Changes made by other threads meanwhile can lengthen the wait.
    state_->idle.wait(lock, [&] { return !state_->writing; });
}

namespace {

void writeNewest(const std::shared_ptr<QVMiniViewerFeed::State>& state) {
    while (true) {
        std::unique_lock lock(state->mutex);
        // Copied under the same lock as the inputs, so the number stands for exactly this set of
        // them. The lock is then released, and callers can publish while the files are written.
        const std::uint64_t generation = state->generation;
        const std::filesystem::path descriptorPath = state->descriptorPath;
        const auto primary = state->primary;
        const auto channel1 = state->channel1;
        const auto aux = state->aux;
        const QVMiniViewerFeedState feedState = state->feedState;
        const std::size_t auxFilesBefore = state->auxFilesWritten;
        lock.unlock();

        // Without a path or a primary frame nothing is written, and the files on disk stay as they
        // are.
        if (!descriptorPath.empty() && primary) {
            nlohmann::json extra = {{"boundaryReqSecs", feedState.boundaryReqSecs},
                                    {"boundaryReqFracs", feedState.boundaryReqFracs},
                                    {"multiSlotActive", feedState.multiSlotActive},
                                    {"changesOutputSize", feedState.changesOutputSize},
                                    {"linearFloat", feedState.linearFloat},
                                    {"fullResolution", feedState.fullResolution},
                                    {"defaultTag", std::isfinite(feedState.defaultTag) ? feedState.defaultTag : 0.0},
                                    {"aux", nlohmann::json::array()}};
            // Side images are written before the descriptor and listed only if that worked, so a
            // new descriptor does not name pixels that failed to be written.
            if (channel1 && writePrivately(pixelPath(descriptorPath, ".channel1.rgba"), bytesOf(*channel1))) {
                extra["channel1"] = sizeMembers(*channel1);
            }
            for (std::size_t k = 0; k < aux.size(); ++k) {
                const bool written = aux[k] && writePrivately(pixelPath(descriptorPath, auxSuffix(k)), bytesOf(*aux[k]));
                // A null keeps the slot: if the middle one of three images fails, the list is
                // size, null, size, and the third is still read from the aux2 file.
                extra["aux"].push_back(written ? sizeMembers(*aux[k]) : nlohmann::json());
            }
            publishPrimary(descriptorPath, *primary, std::move(extra));
            // Neighbour frames the shader no longer reads leave no files behind.
            for (std::size_t k = aux.size(); k < auxFilesBefore; ++k) {
                // With 4 slots in the last pass and 2 now, the aux2 and aux3 files go. This
                // follows the new descriptor, which no longer lists them, and a file that is
                // already gone does not matter.
                std::error_code ignored;
                std::filesystem::remove(pixelPath(descriptorPath, auxSuffix(k)), ignored);
            }
        }

        lock.lock();
        state->auxFilesWritten = aux.size();
        // Tested under the lock that also clears the writing flag, so no change slips between the
        // two. One that came earlier shows as a different generation, say 8 against the copied 7,
        // and causes another pass; one that comes later finds the flag cleared and queues a new
        // job. Inputs replaced during a write are skipped in favour of the newest.
        if (state->generation == generation) {
            state->writing = false;
            state->idle.notify_all();
            return;
        }
    }
}

}  // namespace

}  // namespace vantrel

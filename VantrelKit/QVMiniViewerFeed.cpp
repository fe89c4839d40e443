#include "VantrelKit/QVMiniViewerFeed.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/GPU/GPUError.hpp"
#include "VantrelKit/QVLog.hpp"

namespace vantrel {

namespace {

constexpr int kVersion = 1;
// A descriptor or request is a few hundred bytes; anything much larger is not one of ours.
constexpr std::uintmax_t kMaxJSONBytes = 64 * 1024;

std::filesystem::path pixelPath(const std::filesystem::path& descriptorPath) {
    std::filesystem::path path = descriptorPath;
    return path.replace_extension(".rgba");
}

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

}  // namespace

bool QVMiniViewerFeedPublish(const std::filesystem::path& descriptorPath, const QVMiniViewerFrame& frame) {
    if (descriptorPath.empty() || !validSize(frame.width, frame.height) ||
        frame.rgba.size() != std::size_t(frame.width) * frame.height * 4 || !std::isfinite(frame.timeSeconds)) {
        QVLog::shared().logFlagValue(2, __FILE__, __func__, __LINE__, "[MiniFeed] refused a malformed frame");
        return false;
    }
    // Pixels first: a reader that sees the new descriptor finds pixels of its size.
    if (!writePrivately(pixelPath(descriptorPath),
                        std::string_view(reinterpret_cast<const char*>(frame.rgba.data()), frame.rgba.size()))) {
        return false;
    }
    const nlohmann::json descriptor = {
        {"version", kVersion}, {"width", frame.width}, {"height", frame.height}, {"timeSeconds", frame.timeSeconds}};
    return writePrivately(descriptorPath, descriptor.dump());
}

std::optional<QVMiniViewerFrame> QVMiniViewerFeedLoad(const std::filesystem::path& descriptorPath) {
    if (descriptorPath.empty()) return std::nullopt;
    const auto text = readSmallFile(descriptorPath, kMaxJSONBytes);
    if (!text) return std::nullopt;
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
    if (w > kQVMiniViewerMaxSide || h > kQVMiniViewerMaxSide) return std::nullopt;
    frame.width = static_cast<std::uint32_t>(w);
    frame.height = static_cast<std::uint32_t>(h);
    frame.timeSeconds = time->get<double>();
    if (!validSize(frame.width, frame.height) || !std::isfinite(frame.timeSeconds)) return std::nullopt;
    const std::uintmax_t expected = std::uintmax_t(frame.width) * frame.height * 4;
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
        texture->replaceRegion({0, 0, frame->width, frame->height}, frame->rgba.data(), std::size_t(frame->width) * 4);
        return texture;
    } catch (const GPUError& e) {
        QVLog::shared().logFlagValue(2, __FILE__, __func__, __LINE__, "[MiniFeed] cannot upload the feed: %s", e.what());
        return nullptr;
    }
}

bool QVMiniViewerFeedWriteRequest(const std::filesystem::path& requestPath, std::vector<double> times) {
    if (requestPath.empty()) return false;
    times.erase(std::remove_if(times.begin(), times.end(), [](double t) { return !std::isfinite(t); }), times.end());
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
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
    if (times == request.end() || !times->is_array() || times->size() > kQVMiniViewerMaxRequestTimes) return {};
    std::vector<double> out;
    for (const auto& time : *times) {
        if (!time.is_number() || !std::isfinite(time.get<double>())) return {};
        out.push_back(time.get<double>());
    }
    return out;
}

}  // namespace vantrel

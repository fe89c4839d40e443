/*
 * Passes anchor selections between surfaces through a JSON file and a lock file beside it.
 * Publishing holds the lock while it works out the next generation from three sources (this
 * process's memory, the number in the lock file, the current selection file) and then writes the
 * selection, the number and the memory in that order. Consuming takes no file lock: it reads the
 * file, notes its generation, filters by writer and layer, and only then marks the generation as
 * applied for that reader. Both sides share one in-process table behind a mutex, which is not held
 * during file I/O.
 */
#include "Skorra/Plugin/Tools/SkorraAnchorSelectionSync.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Foundation/FileLock.hpp"
#include "VantrelKit/QVLog.hpp"
#include "VantrelKit/QVSourceRequests.hpp"

namespace vantrel {
namespace {

// What this process remembers: per reader (UUID ":" tag) the highest generation it applied, and per
// file the highest generation it saw in any way.
struct GenerationMemory {
    std::mutex mutex;
    std::map<std::string, std::int64_t> lastApplied;
    std::map<std::string, std::int64_t> highestSeen;
};

GenerationMemory& memory() {
    static GenerationMemory shared;
    return shared;
}

void noteSeen(const std::filesystem::path& file, std::int64_t generation) {
    auto& shared = memory();
    const std::lock_guard lock(shared.mutex);
    // A file not seen before starts at 0 here, and max keeps the mark from falling: after 7,
    // noting 5 leaves 7.
    auto& highest = shared.highestSeen[file.string()];
    highest = std::max(highest, generation);
}

std::int64_t highestSeen(const std::filesystem::path& file) {
    auto& shared = memory();
    const std::lock_guard lock(shared.mutex);
    const auto found = shared.highestSeen.find(file.string());
    return found == shared.highestSeen.end() ? 0 : found->second;
}

// Accepts a number in whichever form the parser stored it and brings it into the int64 range. A
// missing or non-numeric "gen" gives nothing, which the callers turn into 0.
std::optional<std::int64_t> generationOf(const nlohmann::json& object) {
    const auto found = object.find("gen");
    if (found == object.end() || !found->is_number()) return std::nullopt;
    if (found->is_number_float()) {
        const double value = found->get<double>();
        if (!std::isfinite(value)) return std::nullopt;
        // The clamp comes before the cast because converting a double outside the int64 range is
        // undefined. The fraction is cut off, so 7.9 becomes 7.
        return static_cast<std::int64_t>(std::clamp(value, -9.0e18, 9.0e18));
    }
    if (found->is_number_unsigned()) {
        return static_cast<std::int64_t>(std::min<std::uint64_t>(found->get<std::uint64_t>(), INT64_MAX));
    }
    return found->get<std::int64_t>();
}

// The pointer leads into `object` itself, so it holds only while that object lives and is not
// modified.
const std::string* stringMember(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return nullptr;
    return &found->get_ref<const std::string&>();
}

// The lock file doubles as the file's high-water mark, so a deleted selection file does not restart
// the count. It is only read and written while its lock is held.
std::filesystem::path lockFileOf(const std::filesystem::path& file) {
    return std::filesystem::path(file.string() + ".lock");
}

std::int64_t readHighWater(const std::filesystem::path& lockFile) {
    const auto text = readFileContents(lockFile);
    if (!text) return 0;
    std::int64_t value = 0;
    // Parses leading digits without locale or exceptions: "12" followed by a newline gives 12,
    // while empty or non-numeric text gives 0, which means no mark yet.
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    (void)end;
    return error == std::errc() ? value : 0;
}

void writeHighWater(const std::filesystem::path& lockFile, std::int64_t generation) {
    // Rewrites the file in place instead of swapping in a new one, because it is the very file the
    // writers lock.
    std::ofstream out(lockFile, std::ios::binary | std::ios::trunc);
    out << generation;
}

}  // namespace

std::optional<std::filesystem::path> SkorraAnchorSelectionPath(std::string_view instanceUUID) {
    const std::string path = QVInstanceRuntimeFilePath("skorra-anchorsel", instanceUUID, QVSharedWithoutUUID::yes);
    if (path.empty()) return std::nullopt;
    return std::filesystem::path(path);
}

std::optional<nlohmann::json> SkorraReadAnchorSelectionFile(std::string_view instanceUUID) {
    const auto file = SkorraAnchorSelectionPath(instanceUUID);
    if (!file) return std::nullopt;
    const auto text = readFileContents(*file);
    if (!text || text->empty()) return std::nullopt;
    // With exceptions turned off, malformed text yields a discarded value, which is not an object
    // either, so the next check covers both cases.
    auto object = nlohmann::json::parse(*text, nullptr, false);
    if (!object.is_object()) return std::nullopt;
    return object;
}

void SkorraPublishAnchorSelection(std::string_view instanceUUID, std::string_view writerTag,
                                  std::string_view layerID, const SkorraAnchorIndexSet& anchors) {
    if (writerTag.empty()) return;
    const auto file = SkorraAnchorSelectionPath(instanceUUID);
    if (!file) return;
    const auto lockFile = lockFileOf(*file);
    // Held until the function returns, so reading the old generation and writing the new one form
    // a single turn among writers.
    const FileLock lock(lockFile);

    // With 4 in memory, 6 in the lock file and 5 in the selection file, the new generation is 7.
    // The very first one is 1, just above the 0 a new reader starts from.
    std::int64_t previous = std::max(highestSeen(*file), readHighWater(lockFile));
    if (const auto current = SkorraReadAnchorSelectionFile(instanceUUID)) {
        previous = std::max(previous, generationOf(*current).value_or(0));
    }
    const std::int64_t generation = std::max<std::int64_t>(previous, 0) + 1;

    nlohmann::ordered_json indices = nlohmann::ordered_json::array();
    // The set iterates in ascending order without duplicates, so the array needs no sorting.
    for (const std::size_t index : anchors) indices.push_back(static_cast<std::uint64_t>(index));
    nlohmann::ordered_json object;
    object["writer"] = std::string(writerTag);
    object["gen"] = generation;
    object["layer"] = std::string(layerID);
    object["idx"] = std::move(indices);
    try {
        // The selection goes first: if this write throws, neither the lock file nor the memory
        // moves on to a generation that was not published.
        writeFileAtomically(*file, object.dump());
        writeHighWater(lockFile, generation);
        noteSeen(*file, generation);
    } catch (const std::exception& error) {
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, "[Skorra] anchor selection not published: %s",
                                     error.what());
    }
}

std::optional<SkorraAnchorIndexSet> SkorraConsumeAnchorSelection(std::string_view instanceUUID,
                                                                 std::string_view readerTag,
                                                                 std::string_view layerID) {
    if (readerTag.empty()) return std::nullopt;
    const auto object = SkorraReadAnchorSelectionFile(instanceUUID);
    if (!object) return std::nullopt;
    const auto file = SkorraAnchorSelectionPath(instanceUUID);
    const std::int64_t generation = generationOf(*object).value_or(0);
    // Noted before the writer and layer checks, so even a publication this reader skips raises the
    // next generation published from this process.
    noteSeen(*file, generation);

    const std::string* writer = stringMember(*object, "writer");
    if (writer && *writer == readerTag) return std::nullopt;  // never take back one's own publication
    const std::string* layer = stringMember(*object, "layer");
    if (!layer || *layer != layerID) return std::nullopt;  // left for when this layer is selected

    {
        auto& shared = memory();
        const std::lock_guard lock(shared.mutex);
        // Comparing and storing happen under one lock, so two simultaneous calls for the same
        // reader cannot both take a generation. With 3 applied and 5 in the file, this call takes
        // it and stores 5; the next redraw finds 5 <= 5 and gets nothing. A file without "gen"
        // counts as 0 and is not applied.
        auto& last = shared.lastApplied[std::string(instanceUUID) + ":" + std::string(readerTag)];
        if (generation <= last) return std::nullopt;
        last = generation;
    }

    SkorraAnchorIndexSet anchors;
    const auto indices = object->find("idx");
    // A missing or malformed list counts as an empty selection, and its generation is already used
    // up by now.
    if (indices == object->end() || !indices->is_array()) return anchors;
    for (const auto& element : *indices) {
        if (element.is_number_unsigned() || element.is_number_integer()) {
            // The library's is_number_integer is true for unsigned values as well, so this check
            // sees both kinds. An unsigned value above the int64 maximum turns negative in the
            // conversion and is skipped too.
            if (element.is_number_integer() && element.get<std::int64_t>() < 0) continue;
            anchors.insert(static_cast<std::size_t>(element.get<std::uint64_t>()));
        } else if (element.is_number_float()) {
            const double value = element.get<double>();
            // The bound lies just under 2^64, which keeps the cast defined for a 64-bit size_t. An
            // index written as 2.0 or 2.7 is taken as 2.
            if (std::isfinite(value) && value >= 0 && value < 1.8e19) anchors.insert(static_cast<std::size_t>(value));
        }
    }
    return anchors;
}

}  // namespace vantrel

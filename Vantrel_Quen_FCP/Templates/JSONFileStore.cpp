/*
 * Reads, writes, locks and copies the stores' JSON files, each found by resolving its filename
 * with applicationSupportURL. The header's update template ties the functions together: inside
 * withLock it calls read, applies the change, calls keepAside if the file was damaged, and ends
 * with save. No state is kept between calls, and save reports trouble only in the log.
 */
#include "Vantrel_Quen_FCP/Templates/JSONFileStore.hpp"

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Foundation/FileLock.hpp"
#include "Platform/Foundation/Logger.hpp"
#include "Vantrel_Quen_FCP/Media/ApplicationSupport.hpp"

#include <cmath>
#include <ctime>

namespace vantrel::JSONFileStore {

namespace {

Logger storeLog() { return Logger("com.vantrel", "store"); }

// Searches arrays and objects recursively and stops at the first NaN or infinity. The check is
// needed because dump would write such a number as null without complaint.
bool holdsNonFiniteNumber(const nlohmann::json& value) {
    if (value.is_number_float()) {
        return !std::isfinite(value.get<double>());
    }
    if (value.is_structured()) {
        for (const auto& element : value) {
            if (holdsNonFiniteNumber(element)) {
                return true;
            }
        }
    }
    return false;
}

std::string utcTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[32];
    // The text is UTC with a fixed width, so copies of one file sort by time. It resolves only to
    // the second, which is why keepAside handles name clashes.
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

}  // namespace

void save(const nlohmann::json& value, const std::string& filename) {
    const auto path = applicationSupportURL(filename);
    if (!path) {
        return;
    }
    std::error_code ignored;
    std::filesystem::create_directories(path->parent_path(), ignored);
    if (holdsNonFiniteNumber(value)) {
        storeLog().error("JSONFileStore: " + filename + " not written: a number is not finite");
        return;
    }
    std::string text;
    try {
        // Throws when a string is not valid UTF-8. Encoding finishes before the file is touched,
        // so a failure here leaves the old contents.
        text = value.dump();
    } catch (const nlohmann::json::exception& e) {
        storeLog().error("JSONFileStore: cannot encode " + filename + ": " + e.what());
        return;
    }
    try {
        writeFileAtomically(*path, text);
    } catch (const std::filesystem::filesystem_error& e) {
        storeLog().error("JSONFileStore: cannot write " + filename + ": " + e.what());
    }
}

Contents read(const std::string& filename) {
    Contents contents;
    const auto path = applicationSupportURL(filename);
    if (!path) {
        return contents;
    }
    std::error_code error;
    contents.exists = std::filesystem::is_regular_file(*path, error);
    const auto text = contents.exists ? readFileContents(*path) : std::nullopt;
    if (!text) {
        // An unreadable file is not damaged: it is left alone, and a later write may still fail.
        contents.exists = false;
        return contents;
    }
    // The last argument turns parse exceptions off. Text that is not JSON leaves the document
    // empty while exists stays true, the pair that update treats as damage.
    auto parsed = nlohmann::json::parse(*text, nullptr, false);
    if (!parsed.is_discarded()) {
        contents.document = std::move(parsed);
    }
    return contents;
}

std::optional<std::string> keepAside(const std::string& filename) {
    const auto path = applicationSupportURL(filename);
    if (!path) {
        return std::nullopt;
    }
    const std::string base = path->string() + ".corrupt-" + utcTimestamp();
    std::string aside = base;
    std::error_code error;
    // When the name is taken, "-2" is tried, then "-3" and so on, so an earlier copy is not
    // overwritten.
    for (int suffix = 2; std::filesystem::exists(aside, error); ++suffix) {
        aside = base + "-" + std::to_string(suffix);
    }
    // A copy, not a move: should the write that follows fail, the file stays where it was.
    std::filesystem::copy_file(*path, aside, error);
    if (error) {
        storeLog().error("JSONFileStore: damaged " + filename + " could not be kept aside: " + error.message());
        return std::nullopt;
    }
    storeLog().error("JSONFileStore: damaged " + filename + " kept as " + aside);
    return aside;
}

void withLock(const std::string& filename, const std::function<void()>& work) {
    const auto path = applicationSupportURL(filename);
    if (!path) {
        // With no location there is no file to lock, but the work must still run, or update would
        // lose the change in memory too.
        work();
        return;
    }
    std::error_code ignored;
    // The folder must exist before the lock file can be created in it, so this comes before the
    // lock and not just in save.
    std::filesystem::create_directories(path->parent_path(), ignored);
    // A companion file is locked because save replaces the data file, and a lock on the replaced
    // one would not guard its successor. It is held until the work returns.
    const FileLock lock(path->string() + ".lock");
    work();
}

}  // namespace vantrel::JSONFileStore

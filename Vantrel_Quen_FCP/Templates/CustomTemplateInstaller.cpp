#include "Vantrel_Quen_FCP/Templates/CustomTemplateInstaller.hpp"

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Text/RegularExpression.hpp"
#include "Platform/Text/UnicodeText.hpp"
#include "Vantrel_Quen_FCP/CaptionData/OzmlScanning.hpp"

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

namespace vantrel::CustomTemplateInstaller {

namespace {

namespace fs = std::filesystem;

constexpr const char* kSupportItems[] = {"Media", "large.png", "small.png", "preview.gif", "author.txt"};
// Beside an installed copy: the file it was installed from, so that a template of the same name
// from elsewhere gets a folder of its own instead of replacing this one.
constexpr const char* kSourceMarker = ".vantrel-installed-from";

bool itemExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

bool sameItem(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error);
}

// The path with "." and ".." removed and symbolic links resolved as far as it exists.
fs::path resolved(const fs::path& path) {
    std::error_code error;
    auto result = fs::weakly_canonical(fs::absolute(path, error), error);
    return error ? path.lexically_normal() : result;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The text with %XX sequences decoded; nothing when a sequence is malformed, decodes to a NUL byte
// or the result is not UTF-8.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0)) {
            return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    if (!isValidUTF8(out)) {
        return std::nullopt;
    }
    return out;
}

// A media reference as a path: percent-decoded, or as written when it does not decode.
std::string decodedReference(std::u16string_view reference) {
    const std::string raw = utf8FromUTF16(reference);
    return percentDecoded(raw).value_or(raw);
}

fs::path mediaLocation(const fs::path& baseFolder, const std::string& decoded) {
    return fs::path(baseFolder.string() + "/" + decoded);
}

bool mediaExists(const fs::path& baseFolder, std::u16string_view reference) {
    return itemExists(mediaLocation(baseFolder, decodedReference(reference)));
}

std::optional<std::string> readMarker(const fs::path& folder) {
    std::ifstream file(folder / kSourceMarker, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The folder the template from `source` installs to (see the header).
fs::path destinationFolder(const fs::path& source, const TemplateFolders& folders) {
    const std::string name = source.stem().string();
    const fs::path sourceFolder = source.parent_path();
    const std::string sourceKey = resolved(source).string();
    for (int number = 1;; ++number) {
        const fs::path folder = folders.customFolder() / (number == 1 ? name : name + " " + std::to_string(number));
        if (!itemExists(folder) || sameItem(folder, sourceFolder) || readMarker(folder) == sourceKey) {
            return folder;
        }
    }
}

Failed failure(const std::string& name, const std::error_code& error) {
    return Failed{"Couldn't install \"" + name + "\": " + error.message() + "."};
}

void writeMarker(const fs::path& folder, const fs::path& source) {
    if (sameItem(folder, source.parent_path())) {
        return;
    }
    try {
        writeFileAtomically(folder / kSourceMarker, resolved(source).string());
    } catch (const fs::filesystem_error&) {
        // Without a marker a later install of this file goes to a new folder; nothing is lost.
    }
}

// Installs into the template's destination folder: `writeTemplate` puts the template file in place,
// then the support files follow and the source is recorded. Any failure is reported with its cause.
Result installCopy(const fs::path& motiURL, const TemplateFolders& folders,
                   const std::function<void(const fs::path& destination)>& writeTemplate) {
    const std::string name = motiURL.stem().string();
    const fs::path folder = destinationFolder(motiURL, folders);
    const fs::path destination = folder / (name + ".moti");
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        return failure(name, error);
    }
    try {
        writeTemplate(destination);
        copySupportFiles(motiURL.parent_path(), folder);
    } catch (const fs::filesystem_error& e) {
        return failure(name, e.code());
    }
    writeMarker(folder, motiURL);
    return Installed{destination};
}

}  // namespace

Result installIfComplete(const std::filesystem::path& motiURL, const TemplateFolders& folders) {
    const std::string path = resolved(motiURL).string();
    const bool insideMotionTemplates = path.starts_with(resolved(folders.motionTemplates).string() + "/");
    if (auto missing = missingMedia(motiURL); !missing.empty()) {
        return MissingMedia{std::move(missing)};
    }
    if (insideMotionTemplates) {
        return Installed{motiURL};
    }
    return installCopy(motiURL, folders, [&](const fs::path& destination) {
        if (!sameItem(motiURL, destination)) {
            fs::remove(destination);
            fs::copy_file(motiURL, destination);
        }
    });
}

Result install(const std::filesystem::path& motiURL, const TemplateFolders& folders) {
    const auto text = OzmlScanning::readDocumentText(motiURL);
    if (!text) {
        return Failed{"Couldn't read the template file."};
    }
    const fs::path baseFolder = motiURL.parent_path();
    static const RegularExpression reference("[\\t ]*<relativeURL>([^<]+)</relativeURL>\\n?");
    if (!reference.isValid()) {
        return Failed{"Couldn't process the template file."};
    }
    // From the last match to the first, so each deletion leaves the earlier positions valid.
    std::u16string edited = *text;
    const auto matches = reference.matches(*text);
    for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
        if (!mediaExists(baseFolder, match->group(1))) {
            edited.erase(match->range().location, match->range().length);
        }
    }
    // Atomic replacement: the old copy stays until the new one is complete, and a template rewritten
    // in its own folder was read before.
    return installCopy(motiURL, folders,
                       [&](const fs::path& destination) { writeFileAtomically(destination, utf8FromUTF16(edited)); });
}

std::vector<MediaReference> mediaReferences(const std::filesystem::path& motiURL) {
    std::vector<MediaReference> references;
    const auto text = OzmlScanning::readDocumentText(motiURL);
    if (!text) {
        return references;
    }
    const fs::path baseFolder = motiURL.parent_path();
    static const RegularExpression reference("<relativeURL>([^<]+)</relativeURL>");
    for (const auto& match : reference.matches(*text)) {
        std::string decoded = decodedReference(match.group(1));
        fs::path location = mediaLocation(baseFolder, decoded);
        references.push_back({std::move(decoded), std::move(location)});
    }
    return references;
}

std::vector<std::string> missingMedia(const std::filesystem::path& motiURL) {
    std::vector<std::string> missing;
    for (auto& reference : mediaReferences(motiURL)) {
        if (!itemExists(reference.location)) {
            missing.push_back(std::move(reference.path));
        }
    }
    return missing;
}

void copySupportFiles(const std::filesystem::path& from, const std::filesystem::path& to) {
    // A template already in its own folder: deleting the destination's items would delete the
    // source's, and there is nothing to copy.
    if (sameItem(from, to)) {
        return;
    }
    for (const char* item : kSupportItems) {
        const fs::path source = from / item;
        if (!itemExists(source)) {
            continue;
        }
        const fs::path destination = to / item;
        std::error_code error;
        if (fs::exists(fs::symlink_status(destination, error))) {
            fs::remove_all(destination);
        }
        fs::copy(source, destination, fs::copy_options::recursive);
    }
}

}  // namespace vantrel::CustomTemplateInstaller

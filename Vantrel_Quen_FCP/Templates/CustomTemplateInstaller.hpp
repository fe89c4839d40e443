#pragma once

#include "Vantrel_Quen_FCP/CaptionData/TemplateFolders.hpp"

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace vantrel {

// What the missing-media modal shows: one report of a chosen template whose media are missing.
// `id` is fresh for each report (a new presentation).
struct MissingMediaInfo {
    std::string id;
    std::filesystem::path sourceURL;
    std::string templateName;
    std::vector<std::string> missing;
    bool operator==(const MissingMediaInfo&) const = default;
};

// Installs a ".moti" the user chose so that the editing host can use it: a template outside the
// Motion Templates folder is copied, with its support files ("Media", "large.png", "small.png",
// "preview.gif", "author.txt"), into a folder of its own in the custom folder.
//
// The folder is "<custom folder>/N" for a file "N.moti"; when that folder already holds a template
// installed from another file, the next free "N 2", "N 3", ... is used, so two templates of one
// name never replace each other. Installing the same file again replaces its earlier copy, item by
// item. A template already in its own folder is rewritten in place and its support files are not
// touched. Synchronous, on the caller's thread.
namespace CustomTemplateInstaller {

struct Installed {
    std::filesystem::path motiURL;  // the usable template: the copy, or the chosen file itself
    bool operator==(const Installed&) const = default;
};
struct MissingMedia {
    std::vector<std::string> paths;  // relative media paths that are missing, decoded, in order
    bool operator==(const MissingMedia&) const = default;
};
struct Failed {
    std::string message;  // for the user
    bool operator==(const Failed&) const = default;
};
using Result = std::variant<Installed, MissingMedia, Failed>;

// `missingMedia` when media are missing (wherever the file lies); else the chosen file itself when
// it lies in the Motion Templates folder (nothing copied); else the installed copy.
Result installIfComplete(const std::filesystem::path& motiURL, const TemplateFolders& folders);
// Installs a copy without the `<relativeURL>` lines whose files are missing; never `MissingMedia`.
Result install(const std::filesystem::path& motiURL, const TemplateFolders& folders);
// One media file a template refers to: its `<relativeURL>` path, percent-decoded (as written when
// it does not decode), and where that puts it: the path appended to the template's folder (a
// leading "/" does not leave it; ".." may).
struct MediaReference {
    std::string path;
    std::filesystem::path location;
    bool operator==(const MediaReference&) const = default;
};
// The template's media references in order, repeats kept; empty when the file cannot be read.
std::vector<MediaReference> mediaReferences(const std::filesystem::path& motiURL);
// The `<relativeURL>` paths (percent-decoded) whose files do not exist beside the template, in
// order, repeats kept; empty when the file cannot be read.
std::vector<std::string> missingMedia(const std::filesystem::path& motiURL);
// Copies each support item the source folder has, replacing the destination's item of that name.
// Throws std::filesystem::filesystem_error at the first failure; earlier copies stay.
void copySupportFiles(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace CustomTemplateInstaller

}  // namespace vantrel

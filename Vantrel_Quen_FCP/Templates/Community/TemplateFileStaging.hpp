#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vantrel {

// The files a template is published with: its ".moti" and the media it refers to, and nothing else
// of the folder it sits in (a template kept in a folder full of other work must not upload it).
// `folder` is the template file's folder; `files` are relative to it: the template file first,
// then every file the references name, once each, in the order first named (a referenced folder
// gives its regular files, sorted, hidden ones left out). References whose file is not there are
// listed in `missing`; references that lead out of the folder (through ".." or a link) are listed
// in `outside` and never sent. Any thread.
struct TemplateFileList {
    std::filesystem::path folder;
    std::vector<std::filesystem::path> files;
    std::vector<std::string> missing;
    std::vector<std::string> outside;
    bool operator==(const TemplateFileList&) const = default;
};

// Reads the template file's references; a file that cannot be read lists only itself.
TemplateFileList listTemplateFiles(const std::filesystem::path& motiURL);

// A copy of a list's files, at their relative paths, in a new folder only this user can enter (in
// the user's runtime folder, else the temporary folder), for one upload. The folder and the copies
// are removed with the object. Any thread; one owner.
class StagedTemplateFiles {
public:
    // Throws CommunityPublisher::PublishError (motiNotFound) when the template file is gone, and
    // std::filesystem::filesystem_error when no private folder can be made or a file not copied
    // (what was made so far is removed).
    explicit StagedTemplateFiles(const TemplateFileList& list);
    ~StagedTemplateFiles();
    StagedTemplateFiles(const StagedTemplateFiles&) = delete;
    StagedTemplateFiles& operator=(const StagedTemplateFiles&) = delete;

    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

}  // namespace vantrel

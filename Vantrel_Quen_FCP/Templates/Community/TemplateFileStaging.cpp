/*
 * Turns a template file into the exact set of files to upload, then into a private copy of them.
 * The listing resolves each media reference against the template's folder and sorts it into files,
 * missing or outside, writing nothing. The staging object copies the listed files and owns that
 * copy until it is destroyed. The two steps share only the list, so a listed file that vanishes in
 * between makes staging throw.
 */
#include "Vantrel_Quen_FCP/Templates/Community/TemplateFileStaging.hpp"

#include "Platform/Foundation/FileLocations.hpp"
#include "Vantrel_Quen_FCP/Templates/Community/CommunityPublisher.hpp"
#include "Vantrel_Quen_FCP/Templates/CustomTemplateInstaller.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <system_error>

namespace vantrel {

namespace {

namespace fs = std::filesystem;

// Links and ".." are resolved as far as the path exists and the rest is normalised as text, so an
// absent file still gets a path that can be compared with the base folder.
fs::path resolved(const fs::path& path) {
    std::error_code error;
    auto canonical = fs::weakly_canonical(fs::absolute(path, error), error);
    return error ? path.lexically_normal() : canonical;
}

// The path below the folder (both resolved), or nothing when it lies elsewhere.
std::optional<fs::path> relativeInside(const fs::path& resolvedFolder, const fs::path& path) {
    // This comparison is purely textual, so both sides must be resolved first. With base /t/A,
    // /t/A/Media/a.png gives Media/a.png, while /t/B/a.png gives ../B/a.png and is refused. A
    // reference to the base folder itself gives "." and is refused too.
    const fs::path relative = resolved(path).lexically_relative(resolvedFolder);
    if (relative.empty() || relative == "." || *relative.begin() == "..") {
        return std::nullopt;
    }
    return relative;
}

// The regular files below a referenced folder, as the publisher lists a template folder; none when
// it cannot be listed.
std::vector<fs::path> filesBelow(const fs::path& folder) {
    try {
        return CommunityPublisher::collectFiles(folder);
    } catch (const std::exception&) {
        return {};
    }
}

fs::path makePrivateFolder() {
    const fs::path parent = userRuntimeDirectory().value_or(fs::temp_directory_path());
    std::string pattern = (parent / "publish-XXXXXX").string();
    // mkdtemp makes the folder with mode 0700 under a name nobody could have prepared.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw fs::filesystem_error("cannot make a private folder for the upload", parent,
                                   std::error_code(errno, std::generic_category()));
    }
    // mkdtemp has replaced the X's in place, so the pattern now holds the real folder path.
    return pattern;
}

}  // namespace

TemplateFileList listTemplateFiles(const std::filesystem::path& motiURL) {
    TemplateFileList list;
    list.folder = motiURL.parent_path();
    list.files.push_back(motiURL.filename());
    const fs::path base = resolved(list.folder);
    std::set<fs::path> listed{list.files.front()};
    const auto add = [&](const fs::path& relative) {
        if (listed.insert(relative).second) {
            list.files.push_back(relative);
        }
    };
    for (const auto& reference : CustomTemplateInstaller::mediaReferences(motiURL)) {
        const auto relative = relativeInside(base, reference.location);
        std::error_code error;
        // Tested before the kind of file, so a reference that leads out is reported as outside
        // even when nothing exists there.
        if (!relative) {
            list.outside.push_back(reference.path);
        } else if (fs::is_regular_file(reference.location, error)) {
            add(*relative);
        } else if (fs::is_directory(reference.location, error)) {
            for (const auto& file : filesBelow(base / *relative)) {
                // Each file is resolved again; one that ends up beyond the base is dropped without
                // an entry in `outside`.
                if (const auto inside = relativeInside(base, file)) {
                    add(*inside);
                }
            }
        } else {
            list.missing.push_back(reference.path);
        }
    }
    return list;
}

StagedTemplateFiles::StagedTemplateFiles(const TemplateFileList& list) {
    std::error_code error;
    // Relies on the template file being the first entry. Checking before the folder is made means
    // this throw has nothing to remove.
    if (list.files.empty() || !fs::is_regular_file(list.folder / list.files.front(), error)) {
        throw CommunityPublisher::PublishError(CommunityPublisher::PublishError::Kind::motiNotFound, "");
    }
    folder_ = makePrivateFolder();
    try {
        for (const auto& relative : list.files) {
            const fs::path destination = folder_ / relative;
            // Relative paths keep their subfolders, so Media/a.png needs Media first; a folder
            // that already exists is accepted.
            fs::create_directories(destination.parent_path());
            fs::copy_file(list.folder / relative, destination);
        }
    } catch (...) {
        // The destructor does not run when the constructor throws, so the partial copy is removed
        // here. The error-code overload keeps a failed removal from replacing the original
        // exception.
        fs::remove_all(folder_, error);
        throw;
    }
}

StagedTemplateFiles::~StagedTemplateFiles() {
    std::error_code error;
    fs::remove_all(folder_, error);
}

}  // namespace vantrel

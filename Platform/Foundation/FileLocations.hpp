#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vantrel {

// The folders the tools share, in place of the platform's container and Application Support
// lookups. All functions may be called from any thread.

// The container of a security application group: VANTREL_GROUP_CONTAINER when set and not empty,
// else "<data>/vantrel/<group identifier>", where <data> is XDG_DATA_HOME (or ~/.local/share).
// Missing folders are created for the user alone (0700); nothing when it cannot be created.
std::optional<std::filesystem::path> appGroupContainer(std::string_view groupIdentifier);

// The user's Application Support folder: XDG_DATA_HOME (or ~/.local/share). Callers append their
// own "Vantrel/..." subfolders. Not created here.
std::filesystem::path applicationSupportDirectory();

// The tool's private Documents folder, "<data>/vantrel/Documents": like a sandboxed app's, it is
// not the user's own Documents folder. Not created here.
std::filesystem::path documentsDirectory();

// XDG_CONFIG_HOME (or ~/.config).
std::filesystem::path userConfigDirectory();

// The user's home folder: HOME, else the password database's entry, else "/tmp".
std::filesystem::path homeDirectory();

// The user's videos folder, in place of the platform's Movies folder: XDG_VIDEOS_DIR from
// "<config>/user-dirs.dirs" (with "$HOME" expanded), else ~/Videos. Not created here.
std::filesystem::path userVideosDirectory();

// The user's private folder for files that live while the user is logged in (feeds and requests
// that processes of one user exchange): "$XDG_RUNTIME_DIR/vantrel", or "<TMPDIR or /tmp>/vantrel-<uid>"
// without a runtime folder. The folder is created 0700 and checked before use: it must be a real
// folder (not a link) owned by this user, and a folder of ours that others could enter is made
// private again. Nothing when no such folder can be had, so a caller never falls back to a name
// another user could have prepared.
std::optional<std::filesystem::path> userRuntimeDirectory();

// A resource bundle installed with the program: the folder of that name in "../share/vantrel"
// beside the running program, else in the program's own folder (a build tree). Nothing when
// neither exists.
std::optional<std::filesystem::path> resourceBundleDirectory(std::string_view bundleName);

}  // namespace vantrel

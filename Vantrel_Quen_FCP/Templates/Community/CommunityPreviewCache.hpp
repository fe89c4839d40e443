#pragma once

#include "Vantrel_Quen_FCP/Templates/Community/CommunityTemplate.hpp"

#include <filesystem>
#include <optional>
#include <stop_token>

namespace vantrel {

class HttpClient;

// Where the previews of community templates are kept while cards show them: a "community-previews"
// folder in the user's private temporary folder. Each download gets a file of its own,
// "<id>-<random>-preview.gif", written whole before it appears under that name, so two cards (or
// two showings of one card) never read a file the other is still writing or replacing. The caller
// removes its file when it no longer shows it. Any thread.
namespace CommunityPreviewCache {

// Downloads the template's preview into a new file of the cache and returns it; nothing when the
// template's id is not a plain file name, or when the download fails or is stopped (logged).
std::optional<std::filesystem::path> download(const CommunityTemplate& entry, const HttpClient& http,
                                              std::stop_token stop = {});

// The folder of the cache (made when missing).
std::filesystem::path folder();

}  // namespace CommunityPreviewCache

}  // namespace vantrel

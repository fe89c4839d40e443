#pragma once

#include "Vantrel_Quen_FCP/CaptionData/PublishedParameter.hpp"

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// One caption title template of the community catalogue, as its "metadata.json" describes it.
// `id` names it in the catalogue and in the installed-versions store; `name` is the folder and file
// name it installs under; `folderName` is the repository subfolder that holds its files. `params`
// is the community's list of exposed parameters ("name" and "kind" are read, the rest carried
// along). A plain value; any thread.
struct CommunityTemplate {
    using ParameterDescription = std::map<std::string, std::string>;

    std::string id;
    std::string name;
    std::string author;
    bool perWord = false;
    bool perWordStartsAtZero = false;
    std::vector<ParameterDescription> params;
    std::string previewGifURL;
    std::string folderName;
    std::int64_t version = 1;

    bool operator==(const CommunityTemplate&) const = default;

    // The template of a "metadata.json" object found in the repository folder `folder`; a member of
    // the wrong type counts as missing. Nothing when the metadata is no object or has no string
    // "name", or when the id (the folder name without one) is not a plain name.
    static std::optional<CommunityTemplate> fromMetadata(const nlohmann::json& metadata, const std::string& folder,
                                                         const std::string& folderName,
                                                         const std::string& previewGifURL);

    // The parameters a title file publishes, each given the kind this template's author published for
    // its name (a later entry of a name wins) when that is a kind the publish forms offer for that
    // parameter; others keep the kind detected in the file, and the refusal is logged.
    std::vector<PublishedParameter> withPublishedKinds(std::vector<PublishedParameter> detected) const;
};

}  // namespace vantrel

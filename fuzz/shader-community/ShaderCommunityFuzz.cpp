// The shader plug-in's community catalogue as the repository's service answers it: the entries
// listed (from the catalogue index, else from the git tree and each entry's "metadata.json"), then
// the first entries' files and preview downloaded. The answers come from the input, in request
// order (see FuzzAnswerServer.hpp).

#include "Lumeth/Plugin/Community/CommunityCatalog.hpp"
#include "Lumeth/Plugin/Community/CommunityError.hpp"
#include "Platform/Net/NetError.hpp"
#include "fuzz/FuzzAnswerServer.hpp"
#include "fuzz/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel;
    auto& server = fuzz::AnswerServer::shared();
    (void)fuzz::scratchFolder();
    CommunityRepo repo{"maker", "community", "main", "Shaders", server.baseURL() + "/api", server.baseURL() + "/raw"};
    CommunityLimits limits;
    limits.parallelRequests = 1;  // one request at a time, so the answers keep their order
    limits.imageBytes = limits.entryBytes = 1 << 20;
    const CommunityCatalog catalog(repo, limits);
    server.answerWith(fuzz::inputText(data, size));
    try {
        const auto entries = catalog.fetchEntries(true);
        for (std::size_t i = 0; i < entries.size() && i < 2; ++i) {
            (void)catalog.downloadFiles(entries[i]);
            if (entries[i].previewURL) {
                (void)catalog.readImage(*entries[i].previewURL);
            }
        }
    } catch (const CommunityError&) {
    } catch (const NetError&) {
    }
    return 0;
}

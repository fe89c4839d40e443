// The community catalogue of caption title templates as the repository's service answers it: the
// catalogue listed, each template's folder and "metadata.json" read, and the first templates
// installed (their files downloaded into the maker folder and their published parameters read).
// The answers come from the input, in request order (see FuzzAnswerServer.hpp).

#include "Platform/Net/HttpClient.hpp"
#include "Platform/Net/NetError.hpp"
#include "Vantrel_Quen_FCP/Templates/Community/CommunityError.hpp"
#include "Vantrel_Quen_FCP/Templates/Community/CommunityTemplateStore.hpp"
#include "Vantrel_Quen_FCP/Templates/InstalledTemplateVersions.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"
#include "fuzz/FuzzAnswerServer.hpp"
#include "fuzz/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel;
    auto& server = fuzz::AnswerServer::shared();
    static TemplatePublishedParamsStore parameters;
    static InstalledTemplateVersions versions;
    static CommunityTemplateStore store([&] {
        CommunityTemplateStore::Environment environment;
        environment.repository.apiBaseURL = server.baseURL();
        environment.repository.rawBaseURL = server.baseURL() + "/raw";
        environment.http = std::make_shared<HttpClient>();
        environment.titlesFolder = fuzz::scratchFolder() / "Titles";
        environment.parameters = &parameters;
        environment.versions = &versions;
        environment.onMain = [](std::function<void()> work) { work(); };
        environment.maxFileBytes = 1 << 20;
        return environment;
    }());
    server.answerWith(fuzz::inputText(data, size));
    try {
        const auto templates = store.loadTemplates();
        for (std::size_t i = 0; i < templates.size() && i < 2; ++i) {
            store.install(templates[i]);
        }
    } catch (const CommunityError&) {
    } catch (const NetError&) {
    }
    return 0;
}

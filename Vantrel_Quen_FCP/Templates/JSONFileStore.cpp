#include "Vantrel_Quen_FCP/Templates/JSONFileStore.hpp"

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Foundation/Logger.hpp"
#include "Vantrel_Quen_FCP/Audio/ApplicationSupport.hpp"

namespace vantrel::JSONFileStore {

void save(const nlohmann::json& value, const std::string& filename) {
    const auto path = applicationSupportURL(filename);
    if (!path) {
        return;
    }
    std::error_code ignored;
    std::filesystem::create_directories(path->parent_path(), ignored);
    std::string text;
    try {
        text = value.dump();
    } catch (const nlohmann::json::exception& e) {
        Logger("com.vantrel", "store").error("JSONFileStore: cannot encode " + filename + ": " + e.what());
        return;
    }
    try {
        writeFileAtomically(*path, text);
    } catch (const std::filesystem::filesystem_error& e) {
        Logger("com.vantrel", "store").error("JSONFileStore: cannot write " + filename + ": " + e.what());
    }
}

}  // namespace vantrel::JSONFileStore

// A title template file (".moti", its ozml text) from the maker folder, a dropped template or a
// community download: its published parameters read as the library scan and the template picker
// read them, then kept in the parameter store's JSON, which must read them back.

#include "Vantrel_Quen_FCP/CaptionData/PublishedParameter.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"
#include "fuzz/FuzzSupport.hpp"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel;
    const auto file = fuzz::writeScratchFile("Titles/Fuzz/Fuzz.moti", fuzz::inputText(data, size));
    const auto parsed = PublishedParameter::parse(file);
    TemplatePublishedParamsStore::TemplateParamSettings settings;
    settings.allParams = parsed.customParams;
    for (const auto& parameter : parsed.customParams) {
        settings.enabledIDs.insert(parameter.id());
    }
    settings.hasPerWordAnimation = parsed.hasPerWordAnimation;
    if (parsed.textOzml) {
        settings.textOzmlKey = parsed.textOzml->key;
        settings.textOzml = parsed.textOzml->ozml;
        settings.textOzmlDefaultText = parsed.textOzml->defaultText;
        settings.textOzmlStyleID = parsed.textOzml->styleID;
        settings.textSizeKey = parsed.textOzml->sizeKey;
        settings.textSizeFlags = parsed.textOzml->sizeFlags;
    }
    // Written as the store writes its file; a number that is not finite would be written as null.
    const auto written = nlohmann::json::parse(settings.toJSON().dump());
    if (!TemplatePublishedParamsStore::TemplateParamSettings::fromJSON(written)) {
        std::abort();  // the template's parameters would be dropped as damaged when read back
    }
    return 0;
}

// A shader's source as a user pastes it, a library or community entry carries it, or an AI reply
// writes it: split into its sections as a pasted interchange text is, read into the control model,
// turned into the inspector's lanes (slot groups expanded into a timeline), and checked by the code
// lane's validator, which composes the section and compiles it.

#include "Lumeth/Plugin/ShaderLanguage/LumethCodeValidator.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethLaneSchema.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethShaderModel.hpp"
#include "VantrelKit/QVCodeSplitTabbedText.hpp"
#include "fuzz/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel;
    const std::string text(fuzz::inputText(data, size));
    std::string image = text;
    std::vector<QVCodeTab> tabs;
    if (const auto sections = QVCodeSplitTabbedText(text, {"Image", "Common", "Buffer A", "Buffer B"})) {
        for (const auto& [name, code] : *sections) {
            if (name == "Image") {
                image = code;
            } else {
                tabs.push_back({name, code});
            }
        }
    }
    const LumethShaderModel model(image);
    (void)model.scalarTruncated();
    QVTimeline timeline;
    (void)LumethLaneSchemaForSource(image, nlohmann::json(), &timeline, "");
    (void)LumethLaneSchemaForSource(image, nlohmann::json(), nullptr, "entry-1");
    LumethCodeValidationState state;
    int lineOffset = 0;
    const std::string composed = LumethCodeValidationComposer(state, "Image", image, tabs, &lineOffset);
    int line = 0;
    (void)LumethCodeValidator(state, composed, &line);
    return 0;
}

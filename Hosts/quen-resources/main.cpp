// quen-resources: writes the extension's generated resources into its bundle folder: the caption
// and title template payloads the native pasteboard starts from, the Basic Title's text parameter,
// and the product's mark. The build runs it; run it by hand to look at what it makes.

#include "Hosts/ExtensionResources/CaptionTemplateArchive.hpp"
#include "Hosts/ExtensionResources/TitleTemplateArchive.hpp"
#include "Hosts/quen-resources/LogoMark.hpp"
#include "Vantrel_Quen_FCP/Captions/FCPCaptionPasteboardBuilder.hpp"

#include <exception>
#include <filesystem>
#include <iostream>

namespace {

// Large enough to stay sharp at the overlay's 64 points on a high-density screen.
constexpr std::uint32_t kLogoPixels = 256;

}  // namespace

int main(int argc, char** argv) {
    using namespace vantrel;
    if (argc != 2 || std::string(argv[1]).empty() || std::string(argv[1]) == "--help") {
        std::cerr << "usage: quen-resources <bundle folder>\n";
        return 2;
    }
    const std::filesystem::path bundle = argv[1];
    try {
        // One template caption for every caption format, each under the role the builder looks for.
        std::vector<std::string> roles;
        for (const CaptionFormat format : kAllCaptionFormats) {
            roles.push_back(FCPCaptionPasteboardBuilder::roleIdentifier(format));
        }
        ExtensionResources::makeCaptionTemplateArchive(roles).writeTemplate(bundle, "BasicCaptionTemplate");
        ExtensionResources::writeTitleResources(bundle);
        std::filesystem::create_directories(bundle);
        if (!writePNGImage(drawLogoMark(kLogoPixels), bundle / "vantrel-logo.png")) {
            std::cerr << "quen-resources: cannot write vantrel-logo.png into " << bundle.string() << "\n";
            return 1;
        }
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "quen-resources: " << error.what() << "\n";
        return 1;
    }
}

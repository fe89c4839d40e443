/*
 * Drives the model's handling of custom caption templates with real files in a temporary folder:
 * importing, removing, reloading and repairing missing media. The model writes to two stores owned
 * by the fixture, so a test acts through the model and then reads both its observable state and
 * the stores. Template ids are "custom:" followed by the file's path, which ties the selection,
 * the catalogue and the stored parameters together.
 */
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"

#include "Vantrel_Quen_FCP/Templates/CustomTemplateStore.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// The publish target names object 3 and channel ./3, which match the style's id and the id of its
// Size parameter. Importing this text therefore yields exactly one published parameter.
const std::string kWithParameters =
    R"(<layer id="1"><scenenode name="Title" id="2" factoryID="1"><text>Hi</text><style id="3">)"
    R"(<parameter name="Size" id="3" value="48"/></style></scenenode></layer>)"
    R"(<publishSettings><target object="3" channel="./3" name="Size"/></publishSettings>)";
const std::string kPlain = "<publishSettings></publishSettings>";

class AudioModelTemplates : public ::testing::Test {
protected:
    testing::TemporaryFolder folder;
    // Declared before the stores so that they are constructed with the data folder already inside
    // the temporary one.
    testing::ScopedEnvironment data{"XDG_DATA_HOME", (folder / "data").string()};
    CustomTemplateStore customTemplates;
    TemplatePublishedParamsStore parameterStore;
    // Declared last and so destroyed first, while the stores it was given pointers to still exist.
    std::shared_ptr<AudioModel> model;

    void SetUp() override {
        AudioModel::Environment environment;
        environment.folders = TemplateFolders{folder / "Motion Templates.localized", std::nullopt};
        environment.customTemplates = &customTemplates;
        environment.parameterStore = &parameterStore;
        model = AudioModel::create(environment);
    }
    fs::path templateFile(const std::string& where, const std::string& text) {
        const fs::path file = folder / where;
        fs::create_directories(file.parent_path());
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the path is returned.
        std::ofstream(file) << text;
        return file;
    }
};

TEST_F(AudioModelTemplates, ImportAddsOnceAndOpensTheParametersModal) {
    const fs::path file = templateFile("imports/Lower.moti", kWithParameters);
    model->importCustomTemplate(file);
    EXPECT_EQ(customTemplates.templates.size(), 1u);
    EXPECT_EQ(model->selectedTemplate.get().id, "custom:" + file.string());
    ASSERT_TRUE(model->paramsModalTemplate.get());
    EXPECT_EQ(model->paramsModalParams.get().size(), 1u);
    EXPECT_TRUE(parameterStore.settingsFor("custom:" + file.string())->textOzmlKey);

    // Modal and selection are both reset, so the checks after the second import cannot pass on
    // values left by the first.
    model->paramsModalTemplate = std::nullopt;
    model->selectedTemplate = CaptionTemplate::basicTitle();
    model->importCustomTemplate(file);
    EXPECT_EQ(customTemplates.templates.size(), 1u);
    EXPECT_EQ(model->selectedTemplate.get().id, "custom:" + file.string());
    EXPECT_TRUE(model->paramsModalTemplate.get());

    // The same file reached through a link is the same record: selected, and its parameters open.
    fs::create_directory_symlink(folder / "imports", folder / "linked");
    model->paramsModalTemplate = std::nullopt;
    model->selectedTemplate = CaptionTemplate::basicTitle();
    model->importCustomTemplate(folder / "linked" / "Lower.moti");
    EXPECT_EQ(customTemplates.templates.size(), 1u);
    EXPECT_EQ(model->selectedTemplate.get().id, "custom:" + file.string());
    ASSERT_TRUE(model->paramsModalTemplate.get());
    EXPECT_EQ(model->paramsModalTemplate.get()->id, "custom:" + file.string());

    const fs::path plain = templateFile("imports/Plain.moti", kPlain);
    model->paramsModalTemplate = std::nullopt;
    model->importCustomTemplate(plain);
    // Without a published parameter the template is still selected, but there is nothing to show
    // in the modal.
    EXPECT_FALSE(model->paramsModalTemplate.get());
    EXPECT_EQ(model->selectedTemplate.get().name, "Plain");
}

TEST_F(AudioModelTemplates, RemovingOrLosingTheSelectionFallsBack) {
    const fs::path file = templateFile("imports/Lower.moti", kPlain);
    model->importCustomTemplate(file);
    model->removeCustomTemplate("custom:" + file.string());
    EXPECT_TRUE(customTemplates.templates.empty());
    EXPECT_EQ(model->selectedTemplate.get(), CaptionTemplate::basicTitle());
    EXPECT_TRUE(fs::exists(file));  // the files stay

    model->importCustomTemplate(file);
    fs::remove(file);
    // The reload notices that the selected file is gone and moves the selection back to the basic
    // title.
    model->reloadCaptionTemplates();
    EXPECT_EQ(model->selectedTemplate.get(), CaptionTemplate::basicTitle());
}

TEST_F(AudioModelTemplates, ResolvingMissingMediaImportsTheCopyOrReportsTheFailure) {
    const fs::path file = templateFile("downloads/Photo.moti", "<relativeURL>gone.png</relativeURL>\n" + kPlain);
    model->missingMediaModal = MissingMediaInfo{"1", file, "Photo", {"gone.png"}};
    // No value means success; a failure comes back as a message to show.
    EXPECT_EQ(model->resolveMissingMedia(*model->missingMediaModal.get()), std::nullopt);
    EXPECT_FALSE(model->missingMediaModal.get());
    // The selection must point at the installed copy, not at the download it was made from.
    const fs::path installed = folder / "Motion Templates.localized/Titles.localized/Vantrel Custom/Photo/Photo.moti";
    EXPECT_EQ(model->selectedTemplate.get().id, "custom:" + installed.string());

    const fs::path blocked = templateFile("downloads/Other.moti", kPlain);
    // Two levels above the installed file is "Vantrel Custom". A regular file in its place makes
    // creating the template's folder fail there.
    fs::remove_all(installed.parent_path().parent_path());
    std::ofstream(installed.parent_path().parent_path()) << "a file where the folder belongs";
    const auto message = model->resolveMissingMedia(MissingMediaInfo{"2", blocked, "Other", {}});
    ASSERT_TRUE(message);
    EXPECT_NE(message->find("Other"), std::string::npos);
}

}  // namespace
}  // namespace vantrel

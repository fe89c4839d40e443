/*
 * Takes one model through download, selection and uninstall by way of the list's own widgets. The
 * view shows the state of a LocalModelStore, which reaches the helper process through one shared
 * client, so the helper is started before that client is created. While the download runs, the
 * test has to turn both the main queue and Qt's event loop before it looks at the rows again.
 */
#include "Platform/UI/SymbolText.hpp"
#include "VantrelAI/Providers/LocalModelStore.hpp"
#include "VantrelAI/Providers/SharedHelperRunner.hpp"
#include "VantrelAI/UI/LocalModelsView.hpp"
#include "tests/Support/QtTestApplication.hpp"
#include "tests/VantrelAI/Providers/HelperProcessFixture.hpp"

#include <QLabel>
#include <QTest>

namespace vantrel {
namespace {

using namespace std::chrono_literals;

const std::string kModel = "qwen3-14b";

// The models list over the real helper program, which downloads a tiny model from a model hub on
// 127.0.0.1.
class LocalModelsViewWithHelper : public testing::HelperProcessTest {
protected:
    void SetUp() override {
        testing::qtTestApplication();
        setUpHelper(kModel, "ok");
    }
    void TearDown() override { stopHelpers(); }
};

// Gives null for an id without a row. The test dereferences the result unchecked, so it may ask
// only for catalogue models.
LocalModelRow* rowOf(const LocalModelsView& view, const std::string& id) {
    for (LocalModelRow* row : view.rows()) {
        if (row->row().model.id == id) {
            return row;
        }
    }
    return nullptr;
}

TEST_F(LocalModelsViewWithHelper, DownloadsSelectsAndUninstallsAModel) {
    startHelper();
    auto client = SharedHelperRunner::create(settings);
    ASSERT_NE(client, nullptr);
    // Locals are destroyed in reverse order, so the view goes before the store it holds a plain
    // pointer to.
    auto store = LocalModelStore::create(settings, {[client] { return client; }, 100ms});
    AIPanelContext context;
    context.localModels = store.get();
    context.recommendedModelID = kModel;
    LocalModelsView view(context);
    view.resize(352, 300);
    // A widget in a window that was not shown is never visible, and the check on the error text
    // below would then prove nothing.
    view.show();

    const auto& catalogue = LocalModelCatalog::models();
    ASSERT_EQ(view.rows().size(), catalogue.size());
    for (LocalModelRow* row : view.rows()) {
        ASSERT_NE(row->downloadButton(), nullptr) << "nothing is downloaded yet";
        EXPECT_TRUE(row->downloadButton()->isEnabled());
        EXPECT_FALSE(row->row().selected);
    }
    EXPECT_TRUE(rowOf(view, kModel)->row().recommended);

    QTest::mouseClick(rowOf(view, kModel)->downloadButton(), Qt::LeftButton);
    EXPECT_EQ(store->downloadingModel.get(), kModel);
    for (LocalModelRow* row : view.rows()) {
        if (row->row().model.id != kModel) {
            EXPECT_FALSE(row->downloadButton()->isEnabled()) << "one download at a time";
        }
    }
    ASSERT_TRUE(runMainQueueUntil(
        [&] {
            QApplication::processEvents();
            // Both halves are needed: the model must be listed as downloaded, and the store must
            // have left its downloading state.
            return store->downloadedModels.get().count(kModel) > 0 && !store->downloadingModel.get().has_value();
        },
        120s))
        << store->lastError.get().value_or("");
    QApplication::processEvents();
    LocalModelRow* downloaded = rowOf(view, kModel);
    EXPECT_EQ(downloaded->downloadButton(), nullptr);
    EXPECT_TRUE(downloaded->row().selected) << "the first model downloaded is selected";
    EXPECT_FALSE(view.errorText()->isVisible());

    store->uninstall(kModel);
    QApplication::processEvents();
    EXPECT_FALSE(rowOf(view, kModel)->row().downloaded);
    EXPECT_EQ(store->selectedModelID.get(), std::nullopt);
}

}  // namespace
}  // namespace vantrel

#include "Lumeth/Plugin/Library/Views/LumethBrowserView.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "Lumeth/Plugin/Library/LumethLocalCatalog.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/UI/Screenshot.hpp"
#include "tests/Support/QtTestApplication.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

std::vector<std::string> cardNames(const LumethBrowserView& view) {
    std::vector<std::string> names;
    for (const auto* card : view.cards()) names.push_back(card->item().name);
    return names;
}

class LumethBrowserViewTest : public ::testing::Test {
protected:
    LumethBrowserViewTest() { testing::qtTestApplication(); }

    testing::TemporaryFolder folder;
    UserDefaults defaults{"com.vantrel", folder / "config"};
    LumethLocalCatalog catalog{folder / "Shaders", defaults};

    void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(LumethBrowserViewTest, ShowsSectionsAndFiltersThem) {
    catalog.saveShaderNamed("Soft Glow", "Ann", {{"Image", "// #template filter\n"}}, std::nullopt);
    LumethBrowserView view(catalog);
    view.resize(360, 620);
    view.show();
    settle();
    EXPECT_EQ(cardNames(view),
              (std::vector<std::string>{"Plasma", "Frame", "Magic Move", "Color Transform", "Soft Glow"}));

    view.searchField().setText("GLOW");
    settle();
    EXPECT_EQ(cardNames(view), (std::vector<std::string>{"Soft Glow"}));
    view.searchField().setText("");
    view.pill(3).setChecked(true);  // layout
    settle();
    EXPECT_EQ(cardNames(view), (std::vector<std::string>{"Frame", "Magic Move"}));
    view.pill(3).setChecked(false);

    // A click on a card's star makes it a favourite; favourites only then shows it alone.
    settle();
    auto* frame = view.cards().at(1);
    QTest::mouseClick(frame, Qt::LeftButton, {}, frame->starRect().center());
    settle();
    EXPECT_TRUE(catalog.isFavorite("builtin.frame"));
    view.favoritesToggle().setChecked(true);
    settle();
    EXPECT_EQ(cardNames(view), (std::vector<std::string>{"Frame"}));

    view.searchField().setText("nothing like this");
    settle();
    EXPECT_TRUE(view.cards().empty());
    EXPECT_TRUE(view.emptyLabel().isVisible());
    EXPECT_EQ(view.emptyLabel().text(), "No matching shaders");
}

TEST_F(LumethBrowserViewTest, AClickOpensTheCardsEntry) {
    LumethBrowserView view(catalog);
    view.resize(360, 620);
    view.show();
    settle();
    std::vector<std::string> opened;
    view.onSelectEntry = [&](const LumethCatalogEntry& entry) { opened.push_back(entry.entryID); };
    auto* plasma = view.cards().at(0);
    QTest::mouseClick(plasma, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(opened, (std::vector<std::string>{"builtin.plasma"}));
}

TEST_F(LumethBrowserViewTest, Screenshot) {
    catalog.saveShaderNamed("Soft Glow", "Ann", {{"Image", "// #template filter\n"}}, std::nullopt);
    catalog.saveShaderNamed("Warm Grade", "", {{"Image", "// #template color-transform\n"}}, std::nullopt);
    auto thumbnail = std::make_shared<DecodedImage>();
    thumbnail->width = 64;
    thumbnail->height = 36;
    for (std::uint32_t y = 0; y < 36; ++y) {
        for (std::uint32_t x = 0; x < 64; ++x) {
            thumbnail->rgba.insert(thumbnail->rgba.end(),
                                   {std::uint8_t(x * 4), std::uint8_t(y * 7), std::uint8_t(200 - x * 2), 255});
        }
    }
    LumethLocalCatalog::setBuiltinThumbnail(thumbnail, "Plasma");
    catalog.toggleFavorite("builtin.frame");
    LumethBrowserView view(catalog);
    view.resize(360, 560);
    view.show();
    settle();
    ASSERT_TRUE(Screenshot::save(view, Screenshot::directory() / "LumethShaderBrowser.png"));
}

}  // namespace
}  // namespace vantrel

#include "Platform/Pasteboard/Pasteboard.hpp"

#include <gtest/gtest.h>
#include <QGuiApplication>

#include <cstdlib>
#include <thread>

using namespace vantrel;

namespace {

constexpr const char* kHostType = "com.apple.flexo.proFFPasteboardUTI";

std::vector<std::uint8_t> bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> result;
    for (int value : values) {
        result.push_back(static_cast<std::uint8_t>(value));
    }
    return result;
}

}  // namespace

TEST(Pasteboard, NeedsAGUIApplication) {
    try {
        Pasteboard::general().clearContents();
        ADD_FAILURE() << "no application runs yet";
    } catch (const PasteboardError& e) {
        EXPECT_EQ(e.kind(), PasteboardError::Kind::unavailable);
    }
}

TEST(Pasteboard, OffersDataUnderTheHostsTypeNames) {
    // The test script runs Qt offscreen; a test started by hand does too.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int argc = 1;
    char name[] = "PasteboardTest";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    Pasteboard& pasteboard = Pasteboard::general();

    // A payload with every byte value, NULs included, comes back unchanged.
    std::vector<std::uint8_t> payload;
    for (int i = 0; i < 3 * 256; ++i) {
        payload.push_back(static_cast<std::uint8_t>(i % 256));
    }
    pasteboard.clearContents();
    pasteboard.setData(payload, kHostType);
    EXPECT_EQ(pasteboard.data(kHostType), payload);
    EXPECT_EQ(pasteboard.types(), std::vector<std::string>{kHostType});

    // A second type joins the offer; offering a type again replaces only its data.
    pasteboard.setData(bytes({1, 2}), "com.apple.finalcutpro.xml");
    pasteboard.setData(bytes({9}), kHostType);
    EXPECT_EQ(pasteboard.data(kHostType), bytes({9}));
    EXPECT_EQ(pasteboard.data("com.apple.finalcutpro.xml"), bytes({1, 2}));
    EXPECT_EQ(pasteboard.data("public.utf8-plain-text"), std::nullopt);

    pasteboard.clearContents();
    EXPECT_EQ(pasteboard.data(kHostType), std::nullopt);
    EXPECT_TRUE(pasteboard.types().empty());
    pasteboard.setData({}, kHostType);
    EXPECT_EQ(pasteboard.data(kHostType), std::vector<std::uint8_t>{});

    // The clipboard belongs to the application's thread.
    bool refused = false;
    std::thread([&] {
        try {
            pasteboard.data(kHostType);
        } catch (const PasteboardError&) {
            refused = true;
        }
    }).join();
    EXPECT_TRUE(refused);
}

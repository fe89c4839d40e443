/*
 * Drives the token dialog as a user would, with typed keys and clicks, against a keyring made of
 * three lambdas over a local map. The one test walks through a single session: nothing stored, a
 * token saved, a bad one refused, the token removed, the dialog closed. Each step starts from the
 * state the one before it left, so the order of the blocks matters.
 */
#include "VantrelKit/UI/QVCommunityTokenDialog.hpp"

#include "tests/Support/QtTestApplication.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <map>

namespace vantrel {
namespace {

TEST(QVCommunityTokenDialog, TypingSavingAndRemovingTheToken) {
    testing::qtTestApplication();
    std::map<std::string, std::string> items;
    // The lambdas read, store and erase, in that order, and hold items by reference, so the map
    // has to outlive the dialog. Erase reports whether there was an entry to remove.
    QVCommunityTokenForm::Services keyring{
        [&](const std::string& api) -> std::optional<std::string> {
            const auto found = items.find(api);
            return found == items.end() ? std::nullopt : std::optional(found->second);
        },
        [&](const std::string& api, const std::string& token) { items[api] = token; },
        [&](const std::string& api) { return items.erase(api) > 0; }};
    QVCommunityTokenDialog dialog("https://api.github.com", nullptr, keyring);
    dialog.show();
    EXPECT_EQ(dialog.statusLabel()->text().toStdString(), "No token is stored for api.github.com.");
    EXPECT_EQ(dialog.tokenField()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(dialog.saveButton()->isEnabled());
    EXPECT_FALSE(dialog.removeButton()->isEnabled());

    QTest::keyClicks(dialog.tokenField(), "ghp_typed");
    ASSERT_TRUE(dialog.saveButton()->isEnabled());
    QTest::keyClick(dialog.tokenField(), Qt::Key_Return);  // Save is the default button
    EXPECT_EQ(items.at("https://api.github.com"), "ghp_typed");
    EXPECT_EQ(dialog.tokenField()->text(), "");
    EXPECT_EQ(dialog.statusLabel()->text().toStdString(), "A token is stored for api.github.com.");
    EXPECT_EQ(dialog.messageLabel()->text().toStdString(), "Token saved.");
    EXPECT_EQ(dialog.saveButton()->text(), "Replace");

    // Saving emptied the field, so it now holds exactly this text. The space gets it refused, and
    // the token stored earlier must survive the failed replacement.
    QTest::keyClicks(dialog.tokenField(), "two words");
    QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
    EXPECT_EQ(items.at("https://api.github.com"), "ghp_typed");
    EXPECT_TRUE(dialog.messageLabel()->isVisible());
    EXPECT_TRUE(dialog.messageLabel()->text().contains("one word"));

    QTest::mouseClick(dialog.removeButton(), Qt::LeftButton);
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(dialog.statusLabel()->text().toStdString(), "No token is stored for api.github.com.");
    QTest::mouseClick(dialog.closeButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
}  // namespace vantrel

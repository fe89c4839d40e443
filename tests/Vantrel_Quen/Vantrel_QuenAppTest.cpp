/*
 * Builds the app's window and checks that it contains one message label, with padding, and nothing
 * else.
 */
#include "Vantrel_Quen/Vantrel_QuenApp.hpp"

#include "tests/Support/QtTestApplication.hpp"

#include <gtest/gtest.h>
#include <QLabel>

TEST(Vantrel_QuenApp, ShowsOnlyTheMessageThatSendsTheUserToTheEditingHost) {
    vantrel::testing::qtTestApplication();
    const auto window = vantrel::Vantrel_QuenApp::makeWindow();
    window->show();
    const auto labels = window->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front()->text(), "Open Vantrel Quen from Final Cut Pro.");
    EXPECT_EQ(window->findChildren<QWidget*>().size(), 1);  // nothing else in it
    // Padded, and sized to the message.
    const QRect text = labels.front()->geometry();
    EXPECT_GT(text.left(), 0);
    EXPECT_GT(text.top(), 0);
    // QRect::right() is the last column inside the rectangle, so comparing it with width() - 1
    // demands a free column.
    EXPECT_LT(text.right(), window->width() - 1);
    EXPECT_EQ(window->size(), window->sizeHint());
}

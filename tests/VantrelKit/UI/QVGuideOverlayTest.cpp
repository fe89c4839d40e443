// The guide overlay's pieces a plug-in's own tour uses: its message markup as rich text, and screen
// points (y up from the screen's bottom-left corner) to and from a widget's coordinates.
#include "VantrelKit/UI/QVGuideOverlay.hpp"

#include <gtest/gtest.h>

#include "tests/Support/QtTestApplication.hpp"

namespace vantrel {
namespace {

TEST(QVGuideOverlay, MessageMarkupColoursMarkedWordsShowsSymbolsAndEscapesTheRest) {
    testing::qtTestApplication();
    const QString accent = Palette::accent().name();
    EXPECT_EQ(QVGuideMessageRichText("Open the <accent>Stroke</accent> group"),
              QString("Open the <b style=\"color:%1\">Stroke</b> group").arg(accent));
    EXPECT_EQ(QVGuideMessageRichText("Drag to <warn>0</warn>."),
              QString("Drag to <b style=\"color:%1\">0</b>.").arg(Palette::warning().name()));
    EXPECT_EQ(QVGuideMessageRichText("press <symbol play.fill color=accent />."),
              QString("press <span style=\"color:%1\">%2</span>.").arg(accent, QString(QChar(0x25B6))));
    EXPECT_EQ(QVGuideMessageRichText("a < b & <i>c</i> <symbol"), "a &lt; b &amp; &lt;i&gt;c&lt;/i&gt; &lt;symbol");
}

TEST(QVGuideOverlay, ScreenPointsCountUpFromTheScreensBottom) {
    testing::qtTestApplication();
    QWidget window;
    window.setGeometry(100, 50, 200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect area = window.screen()->geometry();
    // The widget's bottom-left corner is its lowest point on screen.
    const QVScreenRect whole = QVScreenRectOfWidgetRect(window, window.rect());
    const QPoint bottomLeft = window.mapToGlobal(QPoint(0, 100));
    EXPECT_DOUBLE_EQ(whole.x, bottomLeft.x() - area.left());
    EXPECT_DOUBLE_EQ(whole.y, area.top() + area.height() - bottomLeft.y());
    EXPECT_EQ(QVWidgetRectOfScreenRect(window, whole), QRectF(window.rect()));
    const FxOSCPoint screen = QVScreenPointOfWidgetPoint(window, QPointF(20, 30));
    EXPECT_EQ(QVWidgetPointOfScreenPoint(window, screen), QPointF(20, 30));
    EXPECT_TRUE(QVScreenRectOfWidgetRect(window, QRectF()).empty());
}

}  // namespace
}  // namespace vantrel

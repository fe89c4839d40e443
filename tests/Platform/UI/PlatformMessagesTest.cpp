/*
 * Checks the filter for known Qt platform messages in two ways: as a plain question about a level
 * and a text, then installed as a handler in front of another. The second test swaps the
 * process-wide Qt handler, so the order of installation matters.
 */
#include "Platform/UI/PlatformMessages.hpp"

#include <gtest/gtest.h>

#include <QStringList>

using namespace vantrel;

TEST(PlatformMessages, KnowsOnlyThePlatformsOwnLines) {
    struct Case {
        const char* name;
        QtMsgType type;
        QString message;
        bool known;
    };
    const Case cases[] = {
        {"size hints", QtWarningMsg, "This plugin does not support propagateSizeHints()", true},
        {"raise", QtWarningMsg, "This plugin does not support raise()", true},
        {"keyboard grab", QtWarningMsg, "This plugin does not support grabbing the keyboard", true},
        {"runtime folder", QtWarningMsg, "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-u'", true},
        {"a link that cannot open", QtWarningMsg,
         "This plugin does not support QPlatformServices::openUrl() for 'https://vantrel.app'.", false},
        {"a painter warning", QtWarningMsg, "QPainter::begin: Paint device returned engine == 0, type: 2", false},
        {"a known text at another level", QtCriticalMsg, "This plugin does not support raise()", false},
        {"a known line with more after it", QtWarningMsg, "This plugin does not support raise() of windows", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlatformMessages::isKnownPlatformNoise(c.type, c.message), c.known);
    }
}

namespace {

// A Qt message handler is a plain function pointer and cannot carry state, so the captured texts
// live in a function-local static.
QStringList& passed() {
    static QStringList messages;
    return messages;
}

void capture(QtMsgType, const QMessageLogContext&, const QString& message) { passed().push_back(message); }

}  // namespace

// Installed in front of another handler, the filter keeps the known lines from it and passes every
// other message on.
TEST(PlatformMessages, PassesRealMessagesToTheHandlerBefore) {
    // capture goes in first so that the filter finds it as the handler before its own; installed
    // after the filter, it would replace it and receive the known lines too.
    const QtMessageHandler before = qInstallMessageHandler(capture);
    PlatformMessages::hideKnownPlatformNoise();
    qWarning("This plugin does not support propagateSizeHints()");
    qWarning("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-u'");
    qWarning("The font file could not be read");
    qCritical("This plugin does not support raise()");
    // The handler belongs to the whole process: without this, messages of later tests would still
    // end in the list.
    qInstallMessageHandler(before);
    EXPECT_EQ(passed(), (QStringList{"The font file could not be read", "This plugin does not support raise()"}));
}

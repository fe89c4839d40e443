/*
 * The installed filter drops a message when isKnownPlatformNoise() matches it and passes the rest,
 * with type and context unchanged, to the handler it replaced.
 */
#include "Platform/UI/PlatformMessages.hpp"

#include <QStringList>

#include <cstdio>

namespace vantrel::PlatformMessages {

namespace {

QtMessageHandler& previousHandler() {
    static QtMessageHandler handler = nullptr;
    return handler;
}

void filter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (isKnownPlatformNoise(type, message)) {
        return;
    }
    if (const QtMessageHandler previous = previousHandler()) {
        previous(type, context, message);
        return;
    }
    // While no earlier handler is stored, the message is still written, laid out by Qt's current
    // message pattern.
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

bool isKnownPlatformNoise(QtMsgType type, const QString& message) {
    if (type != QtWarningMsg) {
        return false;
    }
    // What the platform plug-in's windows say of what only a window system does.
    static const QStringList windowSystemOnly = {
        QStringLiteral("This plugin does not support propagateSizeHints()"),
        QStringLiteral("This plugin does not support raise()"),
        QStringLiteral("This plugin does not support lower()"),
        QStringLiteral("This plugin does not support grabbing the keyboard"),
        QStringLiteral("This plugin does not support grabbing the mouse"),
        QStringLiteral("This plugin does not support setting window opacity"),
        QStringLiteral("This plugin does not support setting window masks"),
        QStringLiteral("This plugin does not support setParent!"),
    };
    // The fixed texts must match in full; the runtime-folder notice is matched by its start
    // because the chosen path follows it.
    return windowSystemOnly.contains(message) ||
           message.startsWith(QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to "));
}

void hideKnownPlatformNoise() {
    // A second installation would get filter itself back as the previous handler, and each message
    // passed on would then recurse without end.
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    previousHandler() = qInstallMessageHandler(filter);
}

}  // namespace vantrel::PlatformMessages

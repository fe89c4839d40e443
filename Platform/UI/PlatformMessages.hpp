#pragma once

#include <QString>
#include <QtGlobal>

namespace vantrel {

// What a program that draws without a display prints of Qt's own messages: the offscreen platform
// says for every window that it cannot do what only a window system does (raise a window, grab the
// keyboard, pass on size hints), and Qt says once that the runtime folder is not set. A user can do
// nothing about these known lines; they are kept out of what the program prints. Every other
// message, warnings included, is printed as before. Main thread.
namespace PlatformMessages {

// Installs the filter in front of the handler installed so far. Call it before the application
// object is made: the runtime-folder notice comes while Qt starts.
void hideKnownPlatformNoise();

// True for the known lines above (warnings only).
bool isKnownPlatformNoise(QtMsgType type, const QString& message);

}  // namespace PlatformMessages

}  // namespace vantrel

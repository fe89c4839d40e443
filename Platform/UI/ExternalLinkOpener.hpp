#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace vantrel {

// Opens an address from the update checker in the user's browser, and only an https address with
// a host: anything else (a file, a script, an app's own scheme) is dropped without a word, since
// it would come from outside. Returns whether it was handed on. Main thread.
bool openExternalLink(const QString& url);

// The address when openExternalLink would open it; nothing for no address or one it refuses, so a
// view can leave out a link that would do nothing.
std::optional<QString> openableExternalLink(const std::optional<QString>& url);

// Tests replace what hands the address to the system; the default is the desktop's URL handler.
using ExternalLinkHandler = std::function<void(const QString& url)>;
void setExternalLinkHandler(ExternalLinkHandler handler);

}  // namespace vantrel

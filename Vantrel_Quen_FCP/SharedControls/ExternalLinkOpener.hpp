#pragma once

#include <QString>

#include <functional>

namespace vantrel {

// Opens an address from the update checker in the user's browser, and only an https address with
// a host: anything else (a file, a script, an app's own scheme) is dropped without a word, since
// it would come from outside. Returns whether it was handed on. Main thread.
bool openExternalLink(const QString& url);

// Tests replace what hands the address to the system; the default is the desktop's URL handler.
using ExternalLinkHandler = std::function<void(const QString& url)>;
void setExternalLinkHandler(ExternalLinkHandler handler);

}  // namespace vantrel

/*
 * Passes a link to a replaceable handler once ExternalLinkPolicy approves it. Opening and the
 * check for views ask the same policy, so a link that is offered is also one that would be handed
 * on.
 */
#include "Platform/UI/ExternalLinkOpener.hpp"

#include "Platform/Foundation/ExternalLinkPolicy.hpp"

#include <QDesktopServices>
#include <QUrl>

namespace vantrel {

namespace {

// Created on first use and returned by reference, so a replacement applies to all later links.
ExternalLinkHandler& handler() {
    static ExternalLinkHandler current = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
    return current;
}

}  // namespace

bool openExternalLink(const QString& url) {
    if (!ExternalLinkPolicy::isOpenable(url.toStdString())) {
        return false;
    }
    handler()(url);
    return true;
}

std::optional<QString> openableExternalLink(const std::optional<QString>& url) {
    if (url && ExternalLinkPolicy::isOpenable(url->toStdString())) {
        return url;
    }
    return std::nullopt;
}

void setExternalLinkHandler(ExternalLinkHandler replacement) {
    handler() = std::move(replacement);
}

}  // namespace vantrel

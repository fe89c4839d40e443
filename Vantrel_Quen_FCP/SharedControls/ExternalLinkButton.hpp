#pragma once

#include "Platform/UI/SymbolTextButton.hpp"

#include <optional>

namespace vantrel {

// A 13-point symbol button that opens an address from the update checker; with no usable (https)
// address it shows nothing and takes no space. Main thread.
class ExternalLinkButton : public SymbolTextButton {
public:
    ExternalLinkButton(const QString& systemImage, const QString& toolTip, const std::optional<QString>& url,
                       QWidget* parent);
};

// Opens the feedback page.
class FeedbackButton : public ExternalLinkButton {
public:
    explicit FeedbackButton(const std::optional<QString>& url, QWidget* parent = nullptr);
};

// Opens the release notes.
class WhatsNewButton : public ExternalLinkButton {
public:
    explicit WhatsNewButton(const std::optional<QString>& url, QWidget* parent = nullptr);
};

}  // namespace vantrel

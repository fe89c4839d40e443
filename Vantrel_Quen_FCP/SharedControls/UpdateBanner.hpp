#pragma once

#include "Vantrel_Quen_FCP/SharedControls/SymbolTextButton.hpp"

#include <QWidget>

#include <optional>

namespace vantrel {

// The strip that tells the user a newer version is available: the versions, a "What's New" link
// when the release notes have an https address, and a close button. It decides nothing: the owner
// shows it, and stops showing it when it is closed. Main thread.
class UpdateBanner : public QWidget {
    Q_OBJECT
public:
    UpdateBanner(const QString& version, const QString& currentVersion, const std::optional<QString>& releaseNotesURL,
                 QWidget* parent = nullptr);

    // Nothing when there is no usable release-notes address.
    QAbstractButton* whatsNewButton() const { return whatsNew_; }
    QAbstractButton* closeButton() const { return close_; }

signals:
    void dismissRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QAbstractButton* whatsNew_ = nullptr;
    QAbstractButton* close_;
};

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

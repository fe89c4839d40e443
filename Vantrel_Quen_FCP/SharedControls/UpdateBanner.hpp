#pragma once

#include <QAbstractButton>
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

}  // namespace vantrel

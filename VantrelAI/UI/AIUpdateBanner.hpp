#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <optional>

namespace vantrel {

// The slim strip at the top of the AI popover that names a newer version of the assistant, opens
// its release notes ("What's New", only for an https address) and can be closed. It decides
// nothing: the popover shows it and hides it when closed. Main thread.
class AIUpdateBanner : public QWidget {
    Q_OBJECT
public:
    AIUpdateBanner(const QString& version, const std::optional<QString>& url, QWidget* parent = nullptr);

    // Nothing without an openable address.
    QAbstractButton* whatsNewButton() const { return whatsNew_; }
    QAbstractButton* closeButton() const { return close_; }

signals:
    void dismissRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QAbstractButton* whatsNew_ = nullptr;
    QAbstractButton* close_ = nullptr;
};

}  // namespace vantrel

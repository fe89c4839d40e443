#pragma once

#include <QColor>
#include <QWidget>

#include <string>

class QLabel;

namespace vantrel {

// A small pill of an optional symbol and an optional text on a filled, fully rounded background.
// With a maximum width a longer badge shows truncated and can expand to its full width, growing to
// the left with its right edge fixed (while the pointer is over it, say). It never takes clicks:
// they reach the view beneath. Main thread.
class LumethBadge : public QWidget {
public:
    // An empty symbol or text leaves that part out; a maximum width of 0 or less sets no limit.
    LumethBadge(const std::string& symbol, const QString& text, QColor color, QColor fill, double maxWidth,
                QWidget* parent = nullptr);

    bool truncated() const { return compactWidth_ < fullWidth_; }
    bool expanded() const { return expanded_; }
    double fullWidth() const { return fullWidth_; }
    double compactWidth() const { return compactWidth_; }
    QLabel* label() const { return label_; }
    // The icon's box, empty without one.
    QRect iconRect() const { return iconRect_; }

    // Only a truncated badge reacts, and only to a change; animated over 0.14 s.
    void setExpanded(bool expanded, bool animated);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setWidth(int width, bool animated);

    std::string symbol_;
    QColor color_;
    QColor fill_;
    QLabel* label_ = nullptr;
    QRect iconRect_;
    double fullWidth_ = 0;
    double compactWidth_ = 0;
    bool expanded_ = false;
};

}  // namespace vantrel

#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>

namespace vantrel {

// A font's name set in that very font, with an up-and-down chevron, in the panel look (corner
// radius 8), 23 points high and as wide as its row allows; a left click anywhere on it calls
// onClick. A PostScript name no installed face has is shown as it is. Main thread.
class FontNameBox : public QWidget {
public:
    explicit FontNameBox(QWidget* parent = nullptr);

    void showFont(const QString& postScriptName);
    const QString& shownName() const { return name_; }
    const QFont& shownFont() const { return font_; }

    std::function<void()> onClick;

    QSize sizeHint() const override { return {160, 23}; }
    QSize minimumSizeHint() const override { return {60, 23}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString name_;
    QFont font_;
};

}  // namespace vantrel

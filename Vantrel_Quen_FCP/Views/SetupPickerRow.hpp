#pragma once

#include <QWidget>

#include <functional>

namespace vantrel {

// A row of the Setup tab's picker lists: a 6-point status dot (accent when selected), the row's
// content after it, an accent tint behind a selected row (rounded, radius 8). The whole row takes
// a single click, which runs onClick unless the row is disabled; a right click asks onContextMenu.
// Subclasses lay out or paint the content from contentLeft(). Main thread.
class SetupPickerRow : public QWidget {
public:
    SetupPickerRow(QString id, bool selected, bool disabled, QWidget* parent = nullptr);

    // The row's identity in its list: a model id, a language code or "auto".
    const QString& id() const { return id_; }
    bool isSelected() const { return selected_; }
    bool isDisabled() const { return disabled_; }

    std::function<void()> onClick;
    std::function<void(const QPoint& globalPosition)> onContextMenu;

    // Where content starts: the inset, the dot and the spacing after it.
    static constexpr int kContentLeft = 8 + 6 + 8;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QString id_;
    bool selected_;
    bool disabled_;
};

}  // namespace vantrel

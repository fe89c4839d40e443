#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Lumeth/Plugin/Inspector/LumethRackModel.hpp"

class QHBoxLayout;
class QMimeData;
class QScrollArea;

namespace vantrel {

class LumethShaderRackView;
class QVListIconButton;
class QVListPassthroughView;

// The drag payload of a rack box: its index as a decimal string under this type.
inline constexpr const char* kLumethRackBoxesPasteboardType = "com.vantrel.lumeth.rackboxes";

// One entry of the rack strip: enable check box, category glyph, name, the two preview buttons and
// the remove button (a rack of one entry shows only glyph and name). A press selects the entry; a
// drag of 4 points or more carries the box to another place in the strip.
class LumethRackBox : public QWidget {
public:
    static constexpr double kDragThreshold = 4;

    LumethRackBox(LumethShaderRackView* owner, long boxIndex, QWidget* parent);
    long boxIndex() const { return boxIndex_; }
    bool dragging() const { return dragging_; }
    QColor background() const { return background_; }
    void setBackground(QColor colour) { background_ = colour; }
    // 1, or 0.8 for a disabled or unselectable entry.
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    // What a drag of this box carries.
    QMimeData* makeDragData() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<LumethShaderRackView> owner_;
    long boxIndex_;
    QPointF downPoint_;
    bool dragging_ = false;
    QColor background_;
    double alpha_ = 1;
};

// The arrow between two boxes; dimmed after a disabled entry. Clicks pass through it.
class LumethRackConnectorView : public QWidget {
public:
    LumethRackConnectorView(bool dimmed, QWidget* parent);
    bool dimmed() const { return dimmed_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool dimmed_;
};

// The strip's scrolling document and the only place a box can be dropped: it draws the drop line
// while a box is dragged over it and turns the drop into a move of the strip.
class LumethRackDocView : public QWidget {
public:
    explicit LumethRackDocView(LumethShaderRackView* owner);
    long dropIndex() const { return dropIndex_; }
    QWidget* dropLineView();
    // The dragged box's index, or -1 when the drag carries no box of this strip.
    long draggedBoxFrom(const QMimeData* data) const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void hover(QDropEvent* event);

    QPointer<LumethShaderRackView> owner_;
    QWidget* dropLine_ = nullptr;
    long dropIndex_ = -1;
};

// The shader rack as a horizontal chain of boxes joined by arrows, with an add button at the end.
// It shows what the inspector applies and reports every action through its callbacks; the
// inspector changes the rack and applies the new rows. Main thread.
class LumethShaderRackView : public QWidget {
public:
    static constexpr double kBoxHeight = 28;
    static constexpr double kConnectorWidth = 18;
    static constexpr double kSymbolPointSize = 11;
    static double stripHeight() { return 40.0; }

    explicit LumethShaderRackView(QWidget* parent = nullptr);

    void applyEntries(std::vector<LumethRackEntry> rows, std::optional<std::string> selected, long previewMode,
                      std::optional<std::string> previewEntry, std::optional<std::set<std::string>> nonSelectable,
                      std::optional<std::string> reason);
    void rebuildBoxes();
    // Gives each box the look of its selection and selectability, keeping the boxes.
    void restyleBoxes();
    bool isBoxSelected(long index) const;
    bool isBoxSelectable(long index) const;
    // A click on a box: the highlight moves at once (the boxes stay, so the press can go on into a
    // drag), then onSelectEntry reports it.
    void selectBoxAtIndex(long index);
    const std::vector<LumethRackBox*>& orderedBoxViews() const { return boxViews_; }
    // The insertion index and drop line x for a point in the document view.
    LumethRackDrop computeDropForDocPoint(QPointF point) const;
    void performBoxMoveFromIndex(long from, long to);
    void updateEdgeShadows();

    const std::vector<LumethRackEntry>& entries() const { return entries_; }
    const std::string& dragToken() const { return dragToken_; }
    QVListIconButton* addButton() const { return addButton_; }
    LumethRackDocView* docView() const { return doc_; }
    QScrollArea* scrollArea() const { return scroll_; }
    std::vector<LumethRackConnectorView*> connectorViews() const;
    QVListPassthroughView* leadingShadow() const { return leadingShadow_; }
    QVListPassthroughView* trailingShadow() const { return trailingShadow_; }

    std::function<void(const std::string& entryID)> onSelectEntry;
    std::function<void(const std::string& entryID, bool enabled)> onSetEntryEnabled;
    std::function<void(const std::string& entryID, long targetIndex)> onMoveEntry;
    std::function<void(const std::string& entryID)> onRemoveEntry;
    std::function<void(const std::string& entryID, long mode)> onSetPreviewMode;
    std::function<void(QWidget* addButton)> onAddTapped;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    long selectedIndex() const;
    const LumethRackEntry* entryAtIndex(long index) const;
    LumethRackBox* boxForEntry(const LumethRackEntry& entry, long index);
    void styleBox(LumethRackBox& box, const LumethRackEntry& entry, long index);
    long previewModeForEntry(const LumethRackEntry& entry) const;
    // The chain's scroll area as wide as the chain or the room left beside the "+", the "+" after it.
    void layoutStrip();
    void layoutEdgeShadows();

    QScrollArea* scroll_ = nullptr;
    LumethRackDocView* doc_ = nullptr;
    QHBoxLayout* chain_ = nullptr;
    std::vector<LumethRackBox*> boxViews_;
    std::vector<QWidget*> chainViews_;
    std::vector<LumethRackEntry> entries_;
    std::optional<std::string> selectedEntryID_;
    long previewMode_ = 0;
    std::optional<std::string> previewEntryID_;
    std::optional<std::set<std::string>> nonSelectableEntryIDs_;
    std::optional<std::string> nonSelectableReason_;
    QVListIconButton* addButton_ = nullptr;
    QVListPassthroughView* leadingShadow_ = nullptr;
    QVListPassthroughView* trailingShadow_ = nullptr;
    std::string dragToken_;  // tells this strip's drags from another inspector's
};

}  // namespace vantrel

#pragma once

#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Skorra/Plugin/Core/SkorraLayerListModel.hpp"
#include "Skorra/Plugin/Core/SkorraLayerThumbnailCache.hpp"
#include "VantrelKit/UI/QVInlineRenameField.hpp"

class QCheckBox;
class QFrame;
class QLabel;
class QMenu;
class QMimeData;
class QScrollArea;
class QVBoxLayout;

namespace vantrel {

class SkorraLayerRow;
class SkorraLayerDocView;
class SkorraLayerListShade;

// The drawing plug-in's layer list: a small panel of rows, one per layer (index 0 on top), with a
// disclosure chevron for groups, a glyph or picture thumbnail, an eye, the name and a lock. Rows
// are selected with clicks (Shift and Command extend), the arrow keys and from outside by layer
// ID; they are renamed in place, edited from a context menu and the keyboard, dragged to new places
// and groups, and image and SVG files dropped on the list become layers. Every edit goes through the
// model (SkorraLayerListModel), which writes the layer parameter through the store.
//
// Row drags carry layer IDs and the list they come from; a drop of rows from another list is
// refused. Main thread.
class SkorraLayerListView : public QWidget {
public:
    // The list reads and writes through `store`, which it keeps.
    explicit SkorraLayerListView(std::unique_ptr<SkorraLayerListStore> store, QWidget* parent = nullptr);
    ~SkorraLayerListView() override;

    SkorraLayerListModel& model() { return model_; }

    std::function<void(const std::optional<std::string>&)> onPrimaryLayerSelected;
    std::function<void(const std::optional<std::string>&)> onLayerHovered;
    std::function<void(bool)> onAutoSelectToggled;

    void reloadFromParam();
    void highlightLayerID(const std::string& layerID);
    void setSelectionToLayerIDs(const std::vector<std::string>& layerIDs);
    std::vector<std::string> selectedLayerIDs() const { return model_.selectedLayerIDs(); }
    void setNonSelectableLayerIDs(const std::set<std::string>& layerIDs);
    void setNonSelectableReason(const std::string& reason) { nonSelectableReason_ = reason; }
    void setAutoSelect(bool autoSelect);
    bool autoSelect() const { return autoSelect_; }

    // The rows shown, top to bottom (tests and screenshots).
    std::vector<SkorraLayerRow*> orderedRowViews() const { return rows_; }
    // The symbol and words shown, centred in the scroll well, while there are no layers; the
    // shades at the top and bottom edge of the well; the drop hint under it.
    QWidget* emptyState() const { return emptyState_; }
    SkorraLayerListShade* topShade() const { return topShade_; }
    SkorraLayerListShade* bottomShade() const { return bottomShade_; }
    QWidget* hintRow() const { return hintRow_; }
    // The rename field while a name is being edited.
    QVInlineRenameField* renameField() const { return renameField_; }
    // The context menu of a row, as the row shows it.
    std::unique_ptr<QMenu> contextMenuForIndex(std::size_t index);

    // Drag and drop: the payload of a row drag, and a drop at a point of the document (rows or
    // files); false when the list takes nothing from it.
    QMimeData* mimeDataForRowDrag(std::size_t index) const;
    bool canAcceptDrop(const QMimeData& data) const;
    bool dropMimeData(const QMimeData& data, double documentY);
    // The drop a drag over the document at `documentY` would make (the line the list shows).
    std::optional<SkorraLayerDrop> dropFor(const QMimeData& data, double documentY) const;

    // Called by the rows.
    void rowPressed(std::size_t index, Qt::KeyboardModifiers modifiers, int clickCount);
    void rowReleased(std::size_t index);
    void rowHovered(std::optional<std::size_t> index);
    void startRowDrag(SkorraLayerRow& row);

    static constexpr const char* kRowsMimeType = "application/x-vantrel-skorra-layer-rows";

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Escape in the rename field puts the name back before the rename ends.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void rebuildRows();
    // Places the shades and the empty state over the scroll well and sets how strongly the shades
    // show (SkorraLayerListScrollShades).
    void updateScrollShades();
    void applySelectionStyling();
    SkorraLayerRow* makeRow(std::size_t index);
    void commitRenameIfEditing();
    std::optional<std::set<std::size_t>> draggedRows(const QMimeData& data) const;
    std::vector<std::filesystem::path> importableFiles(const QMimeData& data) const;

    std::unique_ptr<SkorraLayerListStore> store_;
    SkorraLayerListModel model_;
    SkorraLayerThumbnailCache thumbnails_;
    // Tells this list's row drags from another's.
    std::string dragSourceToken_;
    bool autoSelect_ = false;
    std::string nonSelectableReason_;
    std::optional<std::size_t> hovered_;
    bool deferredSelect_ = false;

    QCheckBox* autoSelectBox_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    SkorraLayerDocView* document_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QWidget* emptyState_ = nullptr;
    SkorraLayerListShade* topShade_ = nullptr;
    SkorraLayerListShade* bottomShade_ = nullptr;
    QWidget* hintRow_ = nullptr;
    std::vector<SkorraLayerRow*> rows_;
    QPointer<QVInlineRenameField> renameField_;
};

// One row of the list.
class SkorraLayerRow : public QWidget {
public:
    SkorraLayerRow(SkorraLayerListView& list, std::size_t index, QWidget* parent);
    std::size_t rowIndex() const { return index_; }
    void setSelectedLook(bool selected, bool nonSelectable, const std::string& reason);
    bool selectedLook() const { return selected_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    SkorraLayerListView& list_;
    std::size_t index_;
    QPoint downPoint_;
    bool pressed_ = false;
    bool dragging_ = false;
    bool selected_ = false;
};

// A shade over one edge of the list's scroll well, darkest at the edge and clear towards the
// middle, with its two corners on that edge rounded like the well's. It shows with the strength
// the list gives it and lets every click and drop through.
class SkorraLayerListShade : public QWidget {
public:
    enum class Edge { top, bottom };
    SkorraLayerListShade(Edge edge, QWidget* parent);
    void setStrength(double strength);
    double strength() const { return strength_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Edge edge_;
    double strength_ = 0;
};

// The document of the list's scroll well: takes drags and shows where a drop would land.
class SkorraLayerDocView : public QWidget {
public:
    SkorraLayerDocView(SkorraLayerListView& list, QWidget* parent);
    QFrame* dropLine() const { return dropLine_; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    SkorraLayerListView& list_;
    QFrame* dropLine_ = nullptr;
};

}  // namespace vantrel

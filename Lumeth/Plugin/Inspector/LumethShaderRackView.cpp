/*
 * Draws the shader rack as a scrolling row of boxes and turns presses, drags and button clicks
 * into callbacks. Rows come in through applyEntries, which either recolours the standing boxes or
 * builds them again; the rack itself is not changed here. A press selects through the strip, a
 * longer pull starts a QDrag carrying the box index and the strip's token, and the document view
 * tracks the insertion index until the drop hands both indices to performBoxMoveFromIndex. Boxes,
 * connectors and button actions refer to entries by position, so boxViews_ has to stay parallel to
 * entries_. Layout runs from the chain's width to the scroll area, then the "+" and the edge
 * shadows.
 */
#include "Lumeth/Plugin/Inspector/LumethShaderRackView.hpp"

#include <QDrag>
#include <QDragEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

#include "Lumeth/Plugin/Library/Views/LumethViewHelpers.hpp"
#include "Platform/Foundation/UUID.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Symbols.hpp"
#include "VantrelKit/UI/QVListControls.hpp"

namespace vantrel {
namespace {

// The second format of a box drag: which strip the box came from.
constexpr const char* kDragTokenType = "com.vantrel.lumeth.rackboxes.strip";
constexpr double kEdgeShadowWidth = 16;
constexpr double kDropLineWidth = 2;
constexpr int kNameMaximumWidth = 140;  // a longer name is cut at the tail

QColor secondaryLabel() { return Palette::secondary(); }

}  // namespace

// --- box ------------------------------------------------------------------------------------------

LumethRackBox::LumethRackBox(LumethShaderRackView* owner, long boxIndex, QWidget* parent)
    : QWidget(parent), owner_(owner), boxIndex_(boxIndex) {
    // The layout must stay a QHBoxLayout: boxForEntry casts layout() back to that type to add the
    // glyph, label and buttons.
    setObjectName(QString("LumethRackBox-%1").arg(boxIndex));
    setAttribute(Qt::WA_StyledBackground, false);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(4);
    setFixedHeight(static_cast<int>(LumethShaderRackView::kBoxHeight));
}

// At full opacity the effect is removed instead of set to 1, so an ordinary box paints without the
// detour through an effect. Setting a new effect, or null, makes Qt delete the one installed
// before, so repeated styling piles up no effects.
void LumethRackBox::setAlpha(double alpha) {
    alpha_ = alpha;
    if (alpha >= 1) {
        setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(alpha);
    setGraphicsEffect(effect);
}

// The caller owns the result until QDrag::setMimeData takes it over. The index means something
// only together with the token, because another strip has a box with the same index;
// draggedBoxFrom compares the token before it reads the index.
QMimeData* LumethRackBox::makeDragData() const {
    auto* data = new QMimeData;
    data->setData(kLumethRackBoxesPasteboardType, QByteArray::number(static_cast<qlonglong>(boxIndex_)));
    if (owner_) data->setData(kDragTokenType, QByteArray::fromStdString(owner_->dragToken()));
    return data;
}

// The press point is kept in global coordinates, so the distance measured later does not depend on
// where the box sits in the scrolled document. Clearing dragging_ here is what allows the next
// drag, since nothing resets it when a drag ends.
void LumethRackBox::mousePressEvent(QMouseEvent* event) {
    dragging_ = false;
    downPoint_ = event->globalPosition();
    event->accept();
    // Selection happens on the press, before any drag; the owner may rebuild its boxes now.
    if (owner_ && !owner_->isBoxSelected(boxIndex_)) owner_->selectBoxAtIndex(boxIndex_);
}

// The distance is measured in a straight line: a pull of (2, 3) is about 3.6 points and does
// nothing, (3, 3) is about 4.2 and starts the drag, and exactly 4 starts it too.
void LumethRackBox::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ || !(event->buttons() & Qt::LeftButton)) return;
    const QPointF delta = event->globalPosition() - downPoint_;
    if (std::hypot(delta.x(), delta.y()) < kDragThreshold) return;
    // Set before exec, which runs until the drag ends; move events arriving for this press then
    // cannot start a second drag.
    dragging_ = true;
    auto* drag = new QDrag(this);
    drag->setMimeData(makeDragData());
    drag->setPixmap(grab());
    drag->setHotSpot(event->position().toPoint());
    drag->exec(Qt::MoveAction);
}

// The whole look besides the child widgets is this fill. setBackground does not repaint by itself,
// so styleBox calls update() after it.
void LumethRackBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(shape, background_);
}

// --- connector --------------------------------------------------------------------------------------

LumethRackConnectorView::LumethRackConnectorView(bool dimmed, QWidget* parent) : QWidget(parent), dimmed_(dimmed) {
    // The pointer falls through to the document view underneath, so a press on an arrow selects
    // nothing.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(static_cast<int>(LumethShaderRackView::kConnectorWidth),
                 static_cast<int>(LumethShaderRackView::kBoxHeight));
}

void LumethRackConnectorView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Centres the symbol in the fixed size: with 18 by 28 points and a side of 11, it starts at x
    // 3.5 and y 8.5.
    const double side = LumethShaderRackView::kSymbolPointSize;
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    Symbols::paint(painter, "arrow.right", box, dimmed_ ? Palette::tertiary() : secondaryLabel());
}

// --- document view ----------------------------------------------------------------------------------

LumethRackDocView::LumethRackDocView(LumethShaderRackView* owner) : owner_(owner) {
    // Built without a parent; the scroll area takes ownership when the strip calls setWidget.
    // owner_ therefore serves as the way back to the strip and says nothing about the widget tree.
    setObjectName("LumethRackDocView");
    setAcceptDrops(true);
}

// Created on first use, which is why the other handlers test dropLine_ before hiding it. The line
// is a child of the document but not in its layout, so showing it neither shifts the boxes nor
// widens the chain.
QWidget* LumethRackDocView::dropLineView() {
    if (dropLine_ == nullptr) {
        dropLine_ = new QWidget(this);
        dropLine_->setObjectName("LumethRackDropLine");
        dropLine_->setAttribute(Qt::WA_TransparentForMouseEvents);
        dropLine_->setAutoFillBackground(true);
        QPalette colours = dropLine_->palette();
        colours.setColor(QPalette::Window, Palette::accent());
        dropLine_->setPalette(colours);
        dropLine_->hide();
    }
    return dropLine_;
}

// Every refusal gives -1, and callers treat any negative value as "not our box". A null owner is
// refused here as well, so a result of 0 or more also tells the caller that owner_ is alive.
long LumethRackDocView::draggedBoxFrom(const QMimeData* data) const {
    if (data == nullptr || !owner_ || !data->hasFormat(kLumethRackBoxesPasteboardType)) return -1;
    // A box of another inspector's strip names an index of that rack, not of this one.
    if (data->data(kDragTokenType).toStdString() != owner_->dragToken()) return -1;
    const QByteArray text = data->data(kLumethRackBoxesPasteboardType);
    bool ok = false;
    const long index = text.toLong(&ok);
    return text.isEmpty() || !ok ? -1 : index;
}

// Shared by enter and move. It leaves either a visible line with a matching dropIndex_, or a
// hidden line with -1, so that the drop can rely on the pair.
void LumethRackDocView::hover(QDropEvent* event) {
    if (draggedBoxFrom(event->mimeData()) < 0) {
        if (dropLine_) dropLine_->hide();
        dropIndex_ = -1;
        event->ignore();
        return;
    }
    // owner_ needs no test here: draggedBoxFrom would have returned -1 without it.
    const LumethRackDrop drop = owner_->computeDropForDocPoint(event->position());
    dropIndex_ = drop.index;
    const double lineHeight = LumethShaderRackView::kBoxHeight;
    QWidget* line = dropLineView();
    // lineX is the middle of the line, so half its width is taken off: a drop at 111 puts the 2
    // point line at 110. Vertically it is centred like the boxes, 6 points down in a document 40
    // high.
    line->setGeometry(static_cast<int>(std::lround(drop.lineX - kDropLineWidth / 2)),
                      static_cast<int>(std::lround((height() - lineHeight) / 2)), static_cast<int>(kDropLineWidth),
                      static_cast<int>(lineHeight));
    line->show();
    line->raise();
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

// Accepting the enter matters as much as accepting the moves: Qt sends no further drag events to a
// widget that ignored it.
void LumethRackDocView::dragEnterEvent(QDragEnterEvent* event) { hover(event); }

void LumethRackDocView::dragMoveEvent(QDragMoveEvent* event) { hover(event); }

// Forgetting the index keeps a position from an abandoned hover out of a later drop.
void LumethRackDocView::dragLeaveEvent(QDragLeaveEvent*) {
    if (dropLine_) dropLine_->hide();
    dropIndex_ = -1;
}

// The box lands where the line last stood: the index comes from the latest hover and is not worked
// out again from the drop point. Taking it with exchange also resets it for the next drag, whether
// or not this drop is accepted.
void LumethRackDocView::dropEvent(QDropEvent* event) {
    if (dropLine_) dropLine_->hide();
    const long from = draggedBoxFrom(event->mimeData());
    const long to = std::exchange(dropIndex_, -1);
    if (from < 0 || to < 0 || !owner_) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    // Accepted before the move is carried out, so the drag source sees a finished drop even when
    // the move turns out to change nothing.
    event->accept();
    // The move may rebuild the strip; let the drop finish first.
    QTimer::singleShot(0, owner_.data(), [owner = owner_, from, to] {
        if (owner) owner->performBoxMoveFromIndex(from, to);
    });
}

// --- strip --------------------------------------------------------------------------------------------

LumethShaderRackView::LumethShaderRackView(QWidget* parent) : QWidget(parent), dragToken_(newUUIDString()) {
    // The order of construction counts: rebuildBoxes comes last because its layout pass reaches
    // the "+", the scroll area and both shadows.
    setObjectName("LumethShaderRackView");
    setFixedHeight(static_cast<int>(stripHeight()));

    doc_ = new LumethRackDocView(this);
    auto* docLayout = new QHBoxLayout(doc_);
    docLayout->setContentsMargins(0, 0, 0, 0);
    docLayout->setSpacing(0);
    chain_ = new QHBoxLayout;
    // layoutStrip reads this spacing back as the gap between the chain and the "+".
    chain_->setSpacing(4);
    chain_->setContentsMargins(0, 0, 0, 0);
    chain_->setAlignment(Qt::AlignVCenter);
    docLayout->addLayout(chain_);
    // The stretch takes the surplus width when the document is wider than its chain, so the boxes
    // stay packed to the left.
    docLayout->addStretch(1);

    // The "+" stands after the chain, outside its scrolling: a chain longer than the strip scrolls
    // under it and never takes it out of view.
    addButton_ = new QVListIconButton("plus", kSymbolPointSize, secondaryLabel(), this);
    addButton_->setObjectName("LumethRackAddButton");
    addButton_->setToolTip(LumethUIText("Add Shader"));
    QObject::connect(addButton_, &QToolButton::clicked, this, [this] {
        if (onAddTapped) onAddTapped(addButton_);
    });

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("LumethRackScroll");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The document is stretched to at least the viewport, so the full height of the visible strip
    // accepts drops, not just the band of the boxes.
    scroll_->setWidgetResizable(true);
    scroll_->setStyleSheet("QScrollArea { background: transparent; }");
    scroll_->viewport()->setAutoFillBackground(false);
    doc_->setAutoFillBackground(false);
    scroll_->setWidget(doc_);
    // The chain's width changes with its boxes (added, shown, their buttons): the strip follows.
    doc_->installEventFilter(this);
    QScrollBar* bar = scroll_->horizontalScrollBar();
    QObject::connect(bar, &QScrollBar::valueChanged, this, [this] { updateEdgeShadows(); });
    QObject::connect(bar, &QScrollBar::rangeChanged, this, [this] { updateEdgeShadows(); });

    // Each shadow fades from translucent black at its outer edge to clear towards the middle. How
    // strongly it shows is set separately, through the opacity in updateEdgeShadows.
    leadingShadow_ = new QVListPassthroughView(QColor(0, 0, 0, 77), Qt::transparent, this);
    leadingShadow_->setObjectName("LumethRackLeadingShadow");
    trailingShadow_ = new QVListPassthroughView(Qt::transparent, QColor(0, 0, 0, 77), this);
    trailingShadow_->setObjectName("LumethRackTrailingShadow");
    rebuildBoxes();
}

void LumethShaderRackView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutStrip();
}

// Watches the document's layout requests, which follow a change in the size of its contents. The
// layout is activated first so that layoutStrip reads a current size hint. The base class result
// is returned, so the event still reaches the document.
bool LumethShaderRackView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == doc_ && event->type() == QEvent::LayoutRequest && doc_->layout() != nullptr) {
        doc_->layout()->activate();
        layoutStrip();
    }
    return QWidget::eventFilter(watched, event);
}

// The 12 is a margin of 6 on either side. With a width of 300, a "+" 20 wide and a gap of 4, the
// room is 264: a chain of 400 is cut to 264 and scrolls, with the "+" at 274, while a chain of 100
// is shown whole with the "+" at 110. A very narrow strip gives a room of 0, never a negative
// width.
void LumethShaderRackView::layoutStrip() {
    const QSize add = addButton_->sizeHint();
    const int gap = chain_->spacing();
    const int room = std::max(0, width() - 12 - add.width() - gap);
    const int shown = std::min(doc_->sizeHint().width(), room);
    scroll_->setGeometry(6, 0, shown, height());
    addButton_->setGeometry(6 + shown + gap, (height() - add.height()) / 2, add.width(), add.height());
    addButton_->raise();
    layoutEdgeShadows();
}

// Takes its position from the scroll area, so it must run after that has been placed. The trailing
// shadow ends at the area's edge: an area at 6 and 264 wide puts it at 254.
void LumethShaderRackView::layoutEdgeShadows() {
    const QRect area = scroll_->geometry();
    leadingShadow_->setGeometry(area.x(), 0, static_cast<int>(kEdgeShadowWidth), height());
    trailingShadow_->setGeometry(area.x() + area.width() - static_cast<int>(kEdgeShadowWidth), 0,
                                 static_cast<int>(kEdgeShadowWidth), height());
    leadingShadow_->raise();
    trailingShadow_->raise();
    updateEdgeShadows();
}

// The scroll bar is hidden but still keeps the numbers: its maximum is the width that does not
// fit, its value the part hidden on the left. With a maximum of 200 and a value of 16, 16 points
// are hidden on the left and 184 on the right, so both shadows are full.
void LumethShaderRackView::updateEdgeShadows() {
    const QScrollBar* bar = scroll_->horizontalScrollBar();
    const auto shadows = LumethRackEdgeShadowOpacities(bar->maximum(), bar->value());
    leadingShadow_->setOpacity(shadows.leading);
    trailingShadow_->setOpacity(shadows.trailing);
}

void LumethShaderRackView::applyEntries(std::vector<LumethRackEntry> rows, std::optional<std::string> selected,
                                        long previewMode, std::optional<std::string> previewEntry,
                                        std::optional<std::set<std::string>> nonSelectable,
                                        std::optional<std::string> reason) {
    // Only the selection moved: the boxes stay, so a press that selected a box still owns it and
    // its drag can start.
    const bool sameBoxes = rows == entries_ && previewMode == previewMode_ && previewEntry == previewEntryID_ &&
                           nonSelectable == nonSelectableEntryIDs_ && reason == nonSelectableReason_ &&
                           boxViews_.size() == rows.size();
    // The comparison above has to come before these moves, which overwrite the old state it reads.
    // The styling below has to come after them, because it looks up selection and selectability in
    // the members.
    entries_ = std::move(rows);
    selectedEntryID_ = std::move(selected);
    previewMode_ = previewMode;
    previewEntryID_ = std::move(previewEntry);
    nonSelectableEntryIDs_ = std::move(nonSelectable);
    nonSelectableReason_ = std::move(reason);
    if (sameBoxes) {
        restyleBoxes();
    } else {
        rebuildBoxes();
    }
}

// Touches background, opacity, tooltip and name colour only. The check box symbol, preview tints
// and connector dimming are fixed when a box is built, so a change in those needs rebuildBoxes.
void LumethShaderRackView::restyleBoxes() {
    for (std::size_t i = 0; i < boxViews_.size() && i < entries_.size(); ++i) {
        styleBox(*boxViews_[i], entries_[i], static_cast<long>(i));
    }
}

// Needs entries_ and selectedEntryID_ to be current, since both tests work from the index. A
// disabled entry and an unselectable one look alike at 0.8, but only the unselectable one gets the
// reason as its tooltip.
void LumethShaderRackView::styleBox(LumethRackBox& box, const LumethRackEntry& entry, long index) {
    const bool selected = isBoxSelected(index);
    const bool selectable = isBoxSelectable(index);
    box.setBackground(selected ? Palette::withOpacity(Palette::accent(), 0.28) : Palette::withOpacity(Palette::primary(), 0.07));
    box.setAlpha(entry.enabled && selectable ? 1.0 : 0.8);
    box.setToolTip(selectable ? QString() : QString::fromStdString(nonSelectableReason_.value_or("")));
    if (auto* name = box.findChild<QVListNameLabel*>("LumethRackName")) {
        name->setTextColor(entry.enabled && selectable ? Palette::primary() : secondaryLabel());
    }
    box.update();
}

void LumethShaderRackView::rebuildBoxes() {
    // A box may be handling the event that led here (a press, a drag): it goes once that is over.
    for (QWidget* view : chainViews_) {
        // Leaving the layout stops the old widget from counting in the chain's width, and losing
        // its parent keeps it from being found in the document beside a new box of the same object
        // name.
        chain_->removeWidget(view);
        view->hide();
        view->setParent(nullptr);
        view->deleteLater();
    }
    chainViews_.clear();
    boxViews_.clear();
    const auto count = static_cast<long>(entries_.size());
    for (long i = 0; i < count; ++i) {
        if (i > 0) {
            // An arrow takes its look from the entry on its left: the one between boxes 0 and 1 is
            // dimmed when entry 0 is disabled.
            auto* connector = new LumethRackConnectorView(!entries_[static_cast<std::size_t>(i - 1)].enabled, doc_);
            chain_->addWidget(connector, 0, Qt::AlignVCenter);
            connector->show();
            chainViews_.push_back(connector);
        }
        LumethRackBox* box = boxForEntry(entries_[static_cast<std::size_t>(i)], i);
        chain_->addWidget(box, 0, Qt::AlignVCenter);
        // Shown now, so the chain's width counts it at once.
        box->show();
        // chainViews_ holds boxes and connectors mixed, for removal; boxViews_ holds boxes alone,
        // so its positions match entries_. Three entries give five chain views and three box
        // views.
        chainViews_.push_back(box);
        boxViews_.push_back(box);
    }
    const auto refusal = LumethRackAddRefusal(entries_.size());
    addButton_->setEnabled(!refusal);
    addButton_->setToolTip(refusal ? QString::fromStdString(*refusal) : LumethUIText("Add Shader"));
    // The size hint must be fresh before layoutStrip uses it to decide how much of the chain fits.
    doc_->updateGeometry();
    if (doc_->layout() != nullptr) doc_->layout()->activate();
    layoutStrip();
    // Looks at the scroll range once more after control returns to the event loop, when pending
    // layout work may have changed it. With the strip as context, the call is dropped if the strip
    // is gone by then.
    QTimer::singleShot(0, this, [this] { updateEdgeShadows(); });
}

std::vector<LumethRackConnectorView*> LumethShaderRackView::connectorViews() const {
    std::vector<LumethRackConnectorView*> connectors;
    for (QWidget* view : chainViews_) {
        // A dynamic_cast, since the connector class declares no Q_OBJECT and qobject_cast requires
        // it.
        if (auto* connector = dynamic_cast<LumethRackConnectorView*>(view)) connectors.push_back(connector);
    }
    return connectors;
}

long LumethShaderRackView::selectedIndex() const {
    const std::string selected = selectedEntryID_.value_or("");
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].entryID == selected) return static_cast<long>(i);
    }
    return -1;
}

// The test for a negative index matters: selectedIndex gives -1 when nothing is selected, and an
// index of -1 would otherwise count as selected.
bool LumethShaderRackView::isBoxSelected(long index) const { return index >= 0 && index == selectedIndex(); }

// The selected box stays selectable even when its ID is in the set. Without a set, or with an
// empty one, the answer is true for an index out of range too, so selectBoxAtIndex looks up the
// entry itself.
bool LumethShaderRackView::isBoxSelectable(long index) const {
    if (!nonSelectableEntryIDs_ || nonSelectableEntryIDs_->empty() || isBoxSelected(index)) return true;
    const LumethRackEntry* entry = entryAtIndex(index);
    return entry != nullptr && !nonSelectableEntryIDs_->contains(entry->entryID);
}

const LumethRackEntry* LumethShaderRackView::entryAtIndex(long index) const {
    if (index < 0 || index >= static_cast<long>(entries_.size())) return nullptr;
    return &entries_[static_cast<std::size_t>(index)];
}

// Gives 0 for entries other than the previewed one; 0 matches neither preview button, so both keep
// the plain tint.
long LumethShaderRackView::previewModeForEntry(const LumethRackEntry& entry) const {
    return previewMode_ != 0 && previewEntryID_.value_or("") == entry.entryID ? previewMode_ : 0;
}

LumethRackBox* LumethShaderRackView::boxForEntry(const LumethRackEntry& entry, long index) {
    const bool several = entries_.size() > 1;
    auto* box = new LumethRackBox(this, index, doc_);
    auto* row = static_cast<QHBoxLayout*>(box->layout());

    // The box is the context of the connection, so an action ends with its box. The helper
    // captures locals by reference and must not outlive this call; the actions passed to it
    // capture the index by value.
    auto iconButton = [&](const char* symbol, QColor tint, const char* name, std::function<void()> action) {
        auto* button = new QVListIconButton(symbol, kSymbolPointSize, tint, box);
        button->setObjectName(name);
        QObject::connect(button, &QToolButton::clicked, box, std::move(action));
        row->addWidget(button);
        return button;
    };
    // Actions find their row by index when they run: the rows may have changed since.
    if (several) {
        iconButton(entry.enabled ? "checkmark.square.fill" : "square", entry.enabled ? Palette::accent() : secondaryLabel(),
                   "LumethRackEnable", [this, index] {
                       // The new state is the opposite of what the row holds at the click, not of
                       // what it held when the button was built.
                       const LumethRackEntry* row = entryAtIndex(index);
                       if (row && onSetEntryEnabled) onSetEntryEnabled(row->entryID, !row->enabled);
                   });
    }
    auto* glyph = new QVListGlyphView(entry.symbolName, Palette::withOpacity(Palette::primary(), 0.85), box);
    glyph->setObjectName("LumethRackGlyph");
    glyph->setFixedSize(12, 12);
    row->addWidget(glyph);
    auto* name = new QVListNameLabel(QString::fromStdString(entry.name), 11, Palette::primary(), box);
    name->setObjectName("LumethRackName");
    name->setMaximumWidth(kNameMaximumWidth);
    row->addWidget(name, 1);
    if (several) {
        const long mode = previewModeForEntry(entry);
        struct Preview {
            long mode;
            const char* symbol;
            const char* tooltip;
            const char* name;
        };
        for (const Preview& preview :
             {Preview{1, "arrow.right.to.line", "Preview the chain up to here.", "LumethRackPreviewUpToHere"},
              Preview{2, "viewfinder", "Preview this shader alone, on the original clip.", "LumethRackPreviewSolo"}}) {
            // The button reports its own mode even when that preview is already on; the strip does
            // not switch it off itself. The mode is copied into the action because the table it
            // comes from lasts only as long as the loop.
            auto* button = iconButton(preview.symbol, mode == preview.mode ? Palette::accent() : secondaryLabel(),
                                      preview.name, [this, index, wanted = preview.mode] {
                                          const LumethRackEntry* row = entryAtIndex(index);
                                          if (row && onSetPreviewMode) onSetPreviewMode(row->entryID, wanted);
                                      });
            button->setToolTip(LumethUIText(preview.tooltip));
        }
        auto* remove = iconButton("trash", secondaryLabel(), "LumethRackRemove", [this, index] {
            const LumethRackEntry* row = entryAtIndex(index);
            if (row && entries_.size() >= 2 && onRemoveEntry) onRemoveEntry(row->entryID);
        });
        remove->setToolTip(LumethUIText("Remove Shader"));
    }
    // Comes after the label has been added, because styleBox finds it by object name to set its
    // colour.
    styleBox(*box, entry, index);
    return box;
}

void LumethShaderRackView::selectBoxAtIndex(long index) {
    const LumethRackEntry* entry = entryAtIndex(index);
    if (entry == nullptr || !isBoxSelectable(index)) return;
    // Copied because the callback may apply new rows, which would leave the entry pointer
    // dangling. The selection is stored and drawn before the callback, so a rebuild started from
    // there already starts from the new selection.
    const std::string id = entry->entryID;
    selectedEntryID_ = id;
    restyleBoxes();
    if (onSelectEntry) onSelectEntry(id);
}

// Box geometry is relative to the document, the same space as the point, so scrolling needs no
// correction. The right edge is left plus width because QRect::right() is one less: a box at 30
// and 100 wide spans 30 to 130, not 129.
LumethRackDrop LumethShaderRackView::computeDropForDocPoint(QPointF point) const {
    std::vector<LumethRackBoxSpan> spans;
    spans.reserve(boxViews_.size());
    for (const LumethRackBox* box : boxViews_) {
        const QRect frame = box->geometry();
        spans.push_back({static_cast<double>(frame.left()), static_cast<double>(frame.left() + frame.width())});
    }
    return LumethRackDropForX(spans, point.x());
}

// `to` counts positions in the order before the move. Of three boxes, box 0 dropped at 1 stays
// where it is and reports nothing; dropped at 2 it lands between the other two. The strip keeps
// its old order until new rows are applied.
void LumethShaderRackView::performBoxMoveFromIndex(long from, long to) {
    if (!LumethRackMoveChangesOrder(from, to, static_cast<long>(entries_.size()))) return;
    if (onMoveEntry) onMoveEntry(entries_[static_cast<std::size_t>(from)].entryID, to);
}

}  // namespace vantrel

/*
 * Draws the layer list: a heading, an auto-select box, a scrolling well of rows and a hint for
 * dropping images. Mouse, key, menu and drop events are turned into calls on the model, which
 * holds the layers, the selection and the rename state. The model answers through callbacks:
 * changed rows rebuild the row widgets, a changed selection only restyles them. Rows refer to
 * layers by index, so they are replaced whenever the model reports new rows. Drags carry layer IDs
 * instead, which are turned back into indices at the drop. An open rename is committed before most
 * other actions.
 */
#include "Skorra/Plugin/Inspector/SkorraLayerListView.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDrag>
#include <QEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QLinearGradient>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QUuid>

#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Symbols.hpp"
#include "Skorra/Plugin/Core/SkorraLayerImport.hpp"
#include "Skorra/Plugin/Core/SkorraLocalization.hpp"
#include "VantrelKit/UI/QVInlineRenameField.hpp"

namespace vantrel {
namespace {

constexpr int kRowHeight = 24;
constexpr int kIndentPerLevel = 14;
// In pixels of straight-line distance from the press, see `SkorraLayerRow::mouseMoveEvent()`.
constexpr double kDragStartDistance = 3.0;
constexpr int kShadeHeight = 16;
constexpr double kWellCornerRadius = 8;

QString localized(const char* key) {
    return QString::fromStdString(SkorraLocalized(key));
}

// The row's and menu's symbols; where the symbol set has not drawn one yet, a close stand-in.
const char* shownSymbol(const char* name) {
    // Some pairs share a picture: "eye.fill" and "eye.slash" may both show "eye", and "lock.open"
    // shows the closed lock. The callers therefore also give the two states different colours.
    static const std::map<std::string_view, const char*> standIns{
        {"eye.fill", "eye"},
        {"eye.slash", "eye"},
        {"lock.open", "lock.fill"},
        {"folder", "rectangle.stack"},
        {"scribble", "pencil.and.outline"},
        {"photo.fill", "rectangle.fill"},
        {"pencil", "pencil.and.outline"},
        {"plus.rectangle.on.rectangle", "square.on.square"},
        {"folder.badge.plus", "rectangle.stack"},
        {"folder.badge.minus", "minus.square"},
        {"rectangle.portrait.and.arrow.right", "arrow.up.right.square"},
    };
    if (Symbols::has(name))
        return name;
    // A name that is neither drawn nor listed is passed on unchanged.
    const auto standIn = standIns.find(name);
    return standIn == standIns.end() ? name : standIn->second;
}

// The button takes no focus, so clicking it leaves the keyboard where it was.
QToolButton* iconButton(const char* symbolName, const QColor& color, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(Symbols::icon(shownSymbol(symbolName), color, 10));
    button->setFixedSize(16, 16);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Turns Qt's modifiers into the model's flags. On macOS Qt reports the Command key as Control and
// the Control key as Meta, which is why those two look crossed.
std::uint64_t modifierFlags(Qt::KeyboardModifiers modifiers) {
    std::uint64_t flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= kSkorraShiftFlag;
    if (modifiers & Qt::ControlModifier)
        flags |= kSkorraCommandFlag;  // the platform's Command
    if (modifiers & Qt::MetaModifier)
        flags |= kSkorraControlFlag;
    if (modifiers & Qt::AltModifier)
        flags |= kSkorraOptionFlag;
    return flags;
}

}  // namespace

// ---- The list

SkorraLayerListView::SkorraLayerListView(std::unique_ptr<SkorraLayerListStore> store, QWidget* parent)
    : QWidget(parent),
      store_(std::move(store)),
      model_(store_.get()),
      dragSourceToken_(QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()) {
    setFocusPolicy(Qt::StrongFocus);
    build();
    // Installed after `build()`, because the handlers use the row layout, shades and empty state
    // it creates.
    model_.onRowsChanged = [this] { rebuildRows(); };
    model_.onSelectionChanged = [this] { applySelectionStyling(); };
    model_.onPrimaryLayerSelected = [this](const std::optional<std::string>& id) {
        if (onPrimaryLayerSelected)
            onPrimaryLayerSelected(id);
    };
    model_.readFromStore();
    // Called directly, so the first rows do not depend on the read reporting a change.
    rebuildRows();
}

// The model is a member and outlives this body. Clearing its callbacks keeps it from calling into
// a view that is being destroyed.
SkorraLayerListView::~SkorraLayerListView() {
    model_.onRowsChanged = nullptr;
    model_.onSelectionChanged = nullptr;
    model_.onPrimaryLayerSelected = nullptr;
}

// Creates the fixed parts once; the rows come and go later in `rebuildRows()`.
void SkorraLayerListView::build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(2);

    auto* title = new QLabel(localized("Layers"), this);
    title->setFont(Palette::systemFont(13, QFont::DemiBold));
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, Palette::secondary());
    title->setPalette(titlePalette);
    layout->addWidget(title);

    autoSelectBox_ = new QCheckBox(localized("Auto-select layers"), this);
    autoSelectBox_->setToolTip(localized("Click a layer in the viewer to select it."));
    autoSelectBox_->setFocusPolicy(Qt::NoFocus);
    connect(autoSelectBox_, &QCheckBox::toggled, this, [this](bool on) {
        // `setAutoSelect()` stores the value before it sets the box, so only a change made by the
        // user gets past this test and is reported.
        if (on == autoSelect_)
            return;
        autoSelect_ = on;
        if (onAutoSelectToggled)
            onAutoSelectToggled(on);
    });
    layout->addWidget(autoSelectBox_);
    layout->addSpacing(2);

    scroll_ = new QScrollArea(this);
    // The document is stretched to fill the well, so files can also be dropped into the free space
    // below the last row.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(
        "QScrollArea { background: rgba(0,0,0,51); border: 1px solid rgba(255,255,255,25);"
        " border-radius: 8px; }");
    Palette::useThinScrollBars(*scroll_);
    document_ = new SkorraLayerDocView(*this, scroll_);
    auto* documentLayout = new QVBoxLayout(document_);
    documentLayout->setContentsMargins(0, 0, 0, 0);
    documentLayout->setSpacing(0);
    auto* rowsHolder = new QWidget(document_);
    rowsLayout_ = new QVBoxLayout(rowsHolder);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(1);
    documentLayout->addWidget(rowsHolder);
    // Takes up the spare height and keeps a short list at the top.
    documentLayout->addStretch(1);
    scroll_->setWidget(document_);
    layout->addWidget(scroll_, 1);

    // A symbol beside the words, the two centred in the well while there are no layers.
    const QColor emptyColour = Palette::withOpacity(Palette::secondary(), 0.45);
    // A child of the viewport and not of the document, so it stays put and does not scroll. It
    // lets the mouse through, so drops still reach the document beneath.
    emptyState_ = new QWidget(scroll_->viewport());
    emptyState_->setObjectName("SkorraLayerListEmptyState");
    emptyState_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* emptyRow = new QHBoxLayout(emptyState_);
    emptyRow->setContentsMargins(0, 0, 0, 0);
    emptyRow->setSpacing(4);
    auto* emptySymbol = new QLabel(emptyState_);
    emptySymbol->setObjectName("SkorraLayerListEmptySymbol");
    emptySymbol->setPixmap(Symbols::icon("square.3.layers.3d.slash", emptyColour, 12).pixmap(12, 12));
    emptySymbol->setFixedSize(12, 12);
    emptyRow->addWidget(emptySymbol);
    auto* emptyText = new QLabel(localized("No shapes"), emptyState_);
    emptyText->setFont(Palette::systemFont(11, QFont::Medium));
    QPalette emptyPalette = emptyText->palette();
    emptyPalette.setColor(QPalette::WindowText, emptyColour);
    emptyText->setPalette(emptyPalette);
    emptyRow->addWidget(emptyText);
    emptyState_->adjustSize();

    // Children of the scroll area, so they lie over the rows and stay at the well's edges while
    // the rows move.
    topShade_ = new SkorraLayerListShade(SkorraLayerListShade::Edge::top, scroll_);
    bottomShade_ = new SkorraLayerListShade(SkorraLayerListShade::Edge::bottom, scroll_);
    // The shades and the empty state are placed by hand, outside any layout. The filter sees the
    // viewport and document resize and places them again.
    scroll_->viewport()->installEventFilter(this);
    document_->installEventFilter(this);
    // Both signals are needed: scrolling changes the value, while adding or removing rows can
    // change the range and leave the value alone.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateScrollShades(); });
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateScrollShades(); });

    // The drop hint: a picture symbol beside the words, which wrap.
    hintRow_ = new QWidget(this);
    hintRow_->setObjectName("SkorraLayerListHint");
    auto* hintLayout = new QHBoxLayout(hintRow_);
    hintLayout->setContentsMargins(4, 0, 0, 0);
    hintLayout->setSpacing(2);
    auto* hintSymbol = new QLabel(hintRow_);
    hintSymbol->setObjectName("SkorraLayerListHintSymbol");
    hintSymbol->setPixmap(Symbols::icon("photo.fill", Palette::secondary(), 11).pixmap(11, 11));
    hintSymbol->setFixedSize(11, 11);
    hintLayout->addWidget(hintSymbol, 0, Qt::AlignTop);
    auto* hint = new QLabel(localized("Drag images here to add them as layers"), hintRow_);
    hint->setWordWrap(true);
    hint->setFont(Palette::systemFont(10));
    QPalette hintPalette = hint->palette();
    hintPalette.setColor(QPalette::WindowText, Palette::secondary());
    hint->setPalette(hintPalette);
    hint->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    hintLayout->addWidget(hint, 1, Qt::AlignTop);
    layout->addWidget(hintRow_);
}

void SkorraLayerListView::updateScrollShades() {
    // The shades span the well inside its one-point border; the empty state sits in its middle.
    const QRect well = scroll_->rect().adjusted(1, 1, -1, -1);
    topShade_->setGeometry(well.left(), well.top(), well.width(), kShadeHeight);
    // `QRect::bottom()` is the last row of pixels inside, hence the + 1. With a scroll area 202
    // high the well runs from 1 to 200, and the shade starts at 200 + 1 - 16 = 185 and ends at
    // 200.
    bottomShade_->setGeometry(well.left(), well.bottom() + 1 - kShadeHeight, well.width(), kShadeHeight);
    topShade_->raise();
    bottomShade_->raise();
    const QRect visible = scroll_->viewport()->rect();
    emptyState_->move(visible.center() - emptyState_->rect().center());
    // The strengths follow from the content's height, the visible height and the scroll position.
    const SkorraLayerListShades shades = SkorraLayerListScrollShades(
        document_->height(), visible.height(), scroll_->verticalScrollBar()->value());
    topShade_->setStrength(shades.top);
    bottomShade_->setStrength(shades.bottom);
}

// Throws away all row widgets and makes one for each row the model shows, so members of collapsed
// groups need no widget. Selection and shades are applied again afterwards, since new rows start
// without them.
void SkorraLayerListView::rebuildRows() {
    // Out of the layout at once: a row only deleted later would still be laid out and painted.
    for (SkorraLayerRow* row : rows_) {
        rowsLayout_->removeWidget(row);
        row->hide();
        // Deleted later because the rebuild may have been started by a click on a button inside
        // this very row, whose signal is still being delivered.
        row->deleteLater();
    }
    rows_.clear();
    // `makeRow()` sets this again if a shown row is being renamed, so after the loop it tells
    // whether there is a field to focus.
    renameField_ = nullptr;
    for (const std::size_t index : model_.shownRows()) {
        SkorraLayerRow* row = makeRow(index);
        rowsLayout_->addWidget(row);
        rows_.push_back(row);
    }
    emptyState_->setVisible(model_.layers().empty());
    applySelectionStyling();
    updateScrollShades();
    if (renameField_) {
        // Focus the field once it is on screen.
        QTimer::singleShot(0, renameField_, [field = renameField_] {
            if (!field)
                return;
            field->setFocus();
            field->selectAll();
        });
    }
}

// Builds one row from left to right: chevron or gap, picture, eye, name or rename field, lock.
// `index` counts in `model_.layers()`, not among the shown rows. The buttons capture it, so a row
// is valid only for the layers it was built from.
SkorraLayerRow* SkorraLayerListView::makeRow(std::size_t index) {
    const QVBezierPath& layer = model_.layers()[index];
    auto* row = new SkorraLayerRow(*this, index, document_);
    auto* layout = new QHBoxLayout(row);
    // Each level of nesting shifts the row by 14: depth 0 starts at 6, depth 2 at 6 + 14 * 2 = 34.
    layout->setContentsMargins(6 + kIndentPerLevel * static_cast<int>(model_.depthOfRow(index)), 0, 6, 0);
    layout->setSpacing(6);

    if (layer.isGroup) {
        const bool collapsed = model_.isGroupCollapsed(layer.groupID);
        QToolButton* chevron = iconButton(collapsed ? "chevron.right" : "chevron.down", Palette::secondary(), row);
        connect(chevron, &QToolButton::clicked, this, [this, index] { model_.toggleCollapse(index); });
        layout->addWidget(chevron);
    } else {
        layout->addSpacing(12);
    }

    auto* glyph = new QLabel(row);
    glyph->setFixedSize(15, 15);
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPixmap picture;
    if (layer.isImage && !layer.imagePath.empty()) {
        if (const auto thumbnail = thumbnails_.thumbnail(layer.imagePath)) {
            // The QImage borrows the thumbnail's buffer, four bytes a pixel and no padding, so a
            // width of 100 gives a stride of 400. The pixmap is made while the thumbnail is still
            // in scope. Scaling keeps the proportions: 30 x 20 becomes 15 x 10.
            const QImage image(thumbnail->rgba.data(), static_cast<int>(thumbnail->width),
                               static_cast<int>(thumbnail->height), static_cast<int>(thumbnail->width) * 4,
                               QImage::Format_RGBA8888_Premultiplied);
            picture = QPixmap::fromImage(image.scaled(15, 15, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        } else {
            picture = Symbols::icon(shownSymbol("photo.fill"), Palette::secondary(), 13).pixmap(15, 15);
        }
    } else {
        picture =
            Symbols::icon(shownSymbol(layer.isGroup ? "folder" : "scribble"), Palette::secondary(), 13).pixmap(15, 15);
    }
    glyph->setPixmap(picture);
    layout->addWidget(glyph);

    QToolButton* eye = iconButton(layer.hidden ? "eye.slash" : "eye.fill",
                                  layer.hidden ? Palette::warning() : Palette::secondary(), row);
    eye->setObjectName("eye");
    // The `clicked` signal carries no modifiers, so Alt is read from the application at that
    // moment. The rename is committed first because a rebuild discards the field together with its
    // text.
    connect(eye, &QToolButton::clicked, this, [this, index] {
        commitRenameIfEditing();
        model_.toggleVisibility(index, QApplication::keyboardModifiers() & Qt::AltModifier);
    });
    layout->addWidget(eye);

    const QString name = QString::fromStdString(model_.displayName(index));
    // The row being renamed gets an editable field in place of its label.
    if (model_.editingIndex() == index) {
        auto* field = new QVInlineRenameField(name, row);
        field->setEditable(true);
        field->setFont(Palette::systemFont(11));
        QVStyleFieldEditorAccent(*field);
        renameField_ = field;
        // The commit waits for the next turn of the event loop, because it may rebuild the rows
        // and drop the field while its own signal is running. If something else has committed by
        // then, `commitRenameIfEditing()` finds no edit and returns.
        connect(field, &QLineEdit::editingFinished, this,
                [this] { QTimer::singleShot(0, this, [this] { commitRenameIfEditing(); }); });
        // Lets `eventFilter()` catch Escape before the field does.
        field->installEventFilter(this);
        layout->addWidget(field, 1);
    } else {
        auto* label = new QLabel(name, row);
        label->setObjectName("name");
        label->setFont(Palette::systemFont(11, layer.isGroup ? QFont::Bold : QFont::Normal));
        QPalette namePalette = label->palette();
        namePalette.setColor(QPalette::WindowText, layer.hidden ? Palette::tertiary() : Palette::primary());
        label->setPalette(namePalette);
        // Presses on the name fall through to the row, which handles selection and dragging.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setMinimumWidth(1);
        // With its size hint ignored, a long name is cut off and does not widen the row or push
        // the lock out of view.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(label, 1);
    }

    QToolButton* lock = iconButton(layer.locked ? "lock.fill" : "lock.open",
                                   layer.locked ? Palette::secondary() : Palette::tertiary(), row);
    lock->setObjectName("lock");
    connect(lock, &QToolButton::clicked, this, [this, index] {
        commitRenameIfEditing();
        model_.toggleLock(index);
    });
    layout->addWidget(lock);
    row->setFixedHeight(kRowHeight);
    return row;
}

// Updates the look of the existing widgets without replacing them, so an open rename field
// survives a change of selection.
void SkorraLayerListView::applySelectionStyling() {
    for (SkorraLayerRow* row : rows_) {
        const std::size_t index = row->rowIndex();
        row->setSelectedLook(model_.isRowSelected(index), model_.isRowNonSelectable(index), nonSelectableReason_);
    }
}

void SkorraLayerListView::reloadFromParam() {
    model_.reloadFromParam();
}
void SkorraLayerListView::highlightLayerID(const std::string& layerID) {
    model_.highlightLayerID(layerID);
}
void SkorraLayerListView::setSelectionToLayerIDs(const std::vector<std::string>& layerIDs) {
    model_.setSelectionToLayerIDs(layerIDs);
}

// The model tells whether the set really changed; an equal set costs no repaint.
void SkorraLayerListView::setNonSelectableLayerIDs(const std::set<std::string>& layerIDs) {
    if (model_.setNonSelectableLayerIDs(layerIDs))
        applySelectionStyling();
}

// Signals are blocked while the box changes, so a state set from outside is not reported back as a
// click.
void SkorraLayerListView::setAutoSelect(bool autoSelect) {
    autoSelect_ = autoSelect;
    const QSignalBlocker quiet(autoSelectBox_);
    autoSelectBox_->setChecked(autoSelect);
}

// Does nothing unless a rename is open, so callers need not check first. If the edited row has no
// field, the layer's displayed name is committed, which still ends the edit.
void SkorraLayerListView::commitRenameIfEditing() {
    if (!model_.editingIndex())
        return;
    const std::string text =
        renameField_ ? renameField_->text().toStdString() : model_.displayName(*model_.editingIndex());
    model_.commitRename(text);
}

// ---- Selection, keys and hover

void SkorraLayerListView::rowPressed(std::size_t index, Qt::KeyboardModifiers modifiers, int clickCount) {
    // Handles presses and double clicks from the rows. A double click starts a rename; a press
    // with Shift or Command passes the flags on to the model; a plain press on an unselected row
    // selects it at once.
    deferredSelect_ = false;
    if (clickCount >= 2) {
        commitRenameIfEditing();
        model_.beginRename(index);
        return;
    }
    commitRenameIfEditing();
    // Takes the keyboard, so that `keyPressEvent()` receives Delete, the arrows and the shortcuts
    // after a click.
    setFocus(Qt::MouseFocusReason);
    const std::uint64_t flags = modifierFlags(modifiers);
    if (flags & (kSkorraShiftFlag | kSkorraCommandFlag)) {
        model_.selectIndex(index, flags);
    } else if (model_.isRowSelected(index)) {
        // A drag may follow and take the whole selection; a plain release selects the row alone.
        deferredSelect_ = true;
    } else {
        model_.selectIndex(index, 0);
    }
}

// Completes the choice put off in `rowPressed()`: with three rows selected, a plain click on one
// of them leaves only that row selected. `startRowDrag()` clears the flag, so a drag keeps all
// three.
void SkorraLayerListView::rowReleased(std::size_t index) {
    if (deferredSelect_)
        model_.selectIndex(index, 0);
    deferredSelect_ = false;
}

// Repeated reports of the same row are dropped. An index past the end, from a row older than the
// present layers, is passed on as no layer.
void SkorraLayerListView::rowHovered(std::optional<std::size_t> index) {
    if (index == hovered_)
        return;
    hovered_ = index;
    if (!onLayerHovered)
        return;
    if (index && *index < model_.layers().size()) {
        onLayerHovered(model_.layers()[*index].layerID);
    } else {
        onLayerHovered(std::nullopt);
    }
}

// Translates the key for the command table and runs the command it names. A key without a command
// goes to the base class, so the parent widgets can still use it.
void SkorraLayerListView::keyPressEvent(QKeyEvent* event) {
    std::optional<SkorraListKey> key;
    char character = 0;
    switch (event->key()) {
        case Qt::Key_Backspace:
            key = SkorraListKey::deleteBackward;
            break;
        case Qt::Key_Delete:
            key = SkorraListKey::deleteForward;
            break;
        case Qt::Key_Up:
            key = SkorraListKey::upArrow;
            break;
        case Qt::Key_Down:
            key = SkorraListKey::downArrow;
            break;
        case Qt::Key_Z:
        case Qt::Key_G:
        case Qt::Key_D:
            key = SkorraListKey::character;
            // Qt's letter codes are consecutive, so Z gives 'a' + 25 = 'z'. The character is lower
            // case even with Shift held; Shift travels in the flags.
            character = static_cast<char>('a' + (event->key() - Qt::Key_A));
            break;
        case Qt::Key_BracketLeft:
        case Qt::Key_BracketRight:
            key = SkorraListKey::character;
            character = event->key() == Qt::Key_BracketLeft ? '[' : ']';
            break;
        default:
            break;
    }
    const SkorraLayerListCommand command =
        key ? SkorraLayerListCommandForKey(*key, character, modifierFlags(event->modifiers()))
            : SkorraLayerListCommand::none;
    if (command == SkorraLayerListCommand::none) {
        QWidget::keyPressEvent(event);
        return;
    }
    model_.performCommand(command);
    event->accept();
}

// Resizes are noticed and then passed on as usual. Escape in the rename field is consumed: the
// displayed name is put back and committed, which ends the edit without the typed text.
bool SkorraLayerListView::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == scroll_->viewport() || watched == document_) && event->type() == QEvent::Resize)
        updateScrollShades();
    if (watched == renameField_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && model_.editingIndex()) {
        renameField_->setText(QString::fromStdString(model_.displayName(*model_.editingIndex())));
        commitRenameIfEditing();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Edge shades

SkorraLayerListShade::SkorraLayerListShade(Edge edge, QWidget* parent) : QWidget(parent), edge_(edge) {
    // The shade lies over the rows, so clicks and hover must pass through it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAcceptDrops(false);
}

void SkorraLayerListShade::setStrength(double strength) {
    // Called on every scroll step; in the middle of a long list the value often stays the same and
    // no repaint is needed.
    if (strength == strength_)
        return;
    strength_ = strength;
    update();
}

void SkorraLayerListShade::paintEvent(QPaintEvent*) {
    // Written this way round so that a NaN also draws nothing.
    if (!(strength_ > 0))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(std::clamp(strength_, 0.0, 1.0));
    const bool top = edge_ == Edge::top;
    QLinearGradient gradient(0, 0, 0, height());
    // The top shade is darkest at its upper edge, the bottom shade at its lower edge and about
    // twice as strong. The painter's opacity scales this: at strength 0.5 an alpha of 38 acts like
    // 19.
    gradient.setColorAt(0, top ? QColor(0, 0, 0, 38) : QColor(0, 0, 0, 0));
    gradient.setColorAt(1, top ? QColor(0, 0, 0, 0) : QColor(0, 0, 0, 77));
    // Rounded on the well's edge only: the far corners are square.
    QPainterPath shape;
    const QRectF box = rect();
    const double r = kWellCornerRadius;
    // The shape is drawn one radius too long on the inner side and then clipped. For the top
    // shade, 16 high, it reaches down to 24, so its lower round corners lie outside the clip and
    // the visible inner edge is straight.
    shape.addRoundedRect(box.adjusted(0, top ? 0 : -r, 0, top ? r : 0), r, r);
    painter.setClipRect(box);
    painter.fillPath(shape, gradient);
}

// ---- Context menu

std::unique_ptr<QMenu> SkorraLayerListView::contextMenuForIndex(std::size_t index) {
    // An index that no longer names a layer gives an empty menu, never a null pointer.
    auto menu = std::make_unique<QMenu>();
    if (index >= model_.layers().size())
        return menu;
    const QVBezierPath& layer = model_.layers()[index];
    const auto item = [&](const char* title, const char* symbolName, const QColor& color,
                          std::function<void()> action) {
        QAction* made = menu->addAction(Symbols::icon(shownSymbol(symbolName), color, 12), localized(title));
        // Each entry commits an open rename before its own action. The actions capture the index
        // and not `layer`, a reference that may not outlast a change of the model.
        connect(made, &QAction::triggered, this, [this, action = std::move(action)] {
            commitRenameIfEditing();
            action();
        });
        return made;
    };
    item("Rename", "pencil", Palette::primary(), [this, index] { model_.beginRename(index); });
    item("Duplicate", "plus.rectangle.on.rectangle", Palette::primary(), [this, index] { model_.duplicateRow(index); });
    menu->addSeparator();
    item("Group", "folder.badge.plus", Palette::primary(), [this, index] { model_.groupRow(index); });
    // Ungroup is offered for groups only, and removal only for a layer that has a parent group; a
    // nested group gets both.
    if (layer.isGroup)
        item("Ungroup", "folder.badge.minus", Palette::primary(), [this, index] { model_.ungroupRow(index); });
    if (!layer.parentGroupID.empty()) {
        item("Remove from Group", "rectangle.portrait.and.arrow.right", Palette::primary(),
             [this, index] { model_.removeFromGroup(index); });
    }
    menu->addSeparator();
    item("Delete", "trash", Palette::error(), [this, index] { model_.deleteRow(index); });
    return menu;
}

// ---- Drag and drop

QMimeData* SkorraLayerListView::mimeDataForRowDrag(std::size_t index) const {
    QJsonArray ids;
    // The model decides which rows travel with this one. If none may move there is no data, and
    // `startRowDrag()` starts nothing.
    for (const std::size_t row : model_.dragIndicesForRow(index)) {
        ids.append(QString::fromStdString(model_.layers()[row].layerID));
    }
    if (ids.isEmpty())
        return nullptr;
    // The token names this list. Layer IDs are carried because indices could shift before the
    // drop.
    QJsonObject payload{{"list", QString::fromStdString(dragSourceToken_)}, {"layerIDs", ids}};
    auto* data = new QMimeData;
    data->setData(kRowsMimeType, QJsonDocument(payload).toJson(QJsonDocument::Compact));
    return data;
}

// No value means the data is not this list's own rows; an empty set means it is, but none of its
// layers exist any more.
std::optional<std::set<std::size_t>> SkorraLayerListView::draggedRows(const QMimeData& data) const {
    if (!data.hasFormat(kRowsMimeType))
        return std::nullopt;
    // Unreadable data parses to an empty object, whose missing "list" reads as an empty string and
    // so fails the token test below.
    const QJsonObject payload = QJsonDocument::fromJson(data.data(kRowsMimeType)).object();
    // Rows of another list (another instance) mean nothing here.
    if (payload.value("list").toString().toStdString() != dragSourceToken_)
        return std::nullopt;
    std::set<std::string> ids;
    for (const QJsonValue& id : payload.value("layerIDs").toArray())
        ids.insert(id.toString().toStdString());
    std::set<std::size_t> rows;
    // Looks the IDs up in the present layers. If "a" and "c" were dragged and the layers are now
    // "x", "a", "b", "c", the result is {1, 3}.
    for (std::size_t i = 0; i < model_.layers().size(); ++i) {
        if (!model_.layers()[i].layerID.empty() && ids.contains(model_.layers()[i].layerID))
            rows.insert(i);
    }
    return rows;
}

// Keeps the local files the importer can read, in the order they were given; web addresses and
// other types are passed over, so a mixed drop still brings in the usable ones.
std::vector<std::filesystem::path> SkorraLayerListView::importableFiles(const QMimeData& data) const {
    std::vector<std::filesystem::path> files;
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile())
            continue;
        const std::filesystem::path file = url.toLocalFile().toStdString();
        if (SkorraLayerFileImportable(file))
            files.push_back(file);
    }
    return files;
}

bool SkorraLayerListView::canAcceptDrop(const QMimeData& data) const {
    // Row data is judged as rows only. Rows from another list are refused even if the same data
    // also carries files.
    if (data.hasFormat(kRowsMimeType))
        return draggedRows(data).has_value();
    return !importableFiles(data).empty();
}

// Finds where a drop at this height would land, without changing anything, so it serves both the
// line shown during the drag and the drop itself.
std::optional<SkorraLayerDrop> SkorraLayerListView::dropFor(const QMimeData& data, double documentY) const {
    if (!canAcceptDrop(data))
        return std::nullopt;
    std::vector<SkorraLayerRowFrame> frames;
    for (const SkorraLayerRow* row : rows_) {
        // Rows sit in a holder inside the document, so their frames are mapped to the document's
        // coordinates, the ones `documentY` uses.
        const QRect frame(row->mapTo(document_, QPoint(0, 0)), row->size());
        frames.push_back({row->rowIndex(), double(frame.top()), double(frame.height())});
    }
    const std::optional<std::set<std::size_t>> dragged = draggedRows(data);
    // A null set tells the model that new layers are coming in and no existing rows are being
    // moved.
    return model_.computeDrop(documentY, frames, dragged ? &*dragged : nullptr);
}

// The target is worked out again at the moment of the drop and not taken from the last drag move.
// Own rows are reordered; files are turned into layers and inserted at the same kind of position.
bool SkorraLayerListView::dropMimeData(const QMimeData& data, double documentY) {
    const std::optional<SkorraLayerDrop> drop = dropFor(data, documentY);
    if (!drop)
        return false;
    if (const std::optional<std::set<std::size_t>> dragged = draggedRows(data)) {
        model_.performRowReorder(*dragged, drop->flatIndex, drop->parentGroupID);
    } else {
        model_.insertImportedLayers(SkorraLayersForFiles(importableFiles(data)), drop->flatIndex, drop->parentGroupID);
    }
    return true;
}

void SkorraLayerListView::startRowDrag(SkorraLayerRow& row) {
    commitRenameIfEditing();
    QMimeData* data = mimeDataForRowDrag(row.rowIndex());
    if (!data)
        return;  // a locked row alone does not move
    // The drag takes the whole selection, so the release must no longer narrow it to one row.
    deferredSelect_ = false;
    auto* drag = new QDrag(&row);
    drag->setMimeData(data);
    drag->setPixmap(row.grab());
    // Runs until the drag ends. The result is not needed: the receiving list's `dropMimeData()`
    // does the move, and the source removes nothing itself. The QDrag owns the mime data, and Qt
    // disposes of the QDrag.
    drag->exec(Qt::MoveAction);
}

// ---- Rows

SkorraLayerRow::SkorraLayerRow(SkorraLayerListView& list, std::size_t index, QWidget* parent)
    : QWidget(parent), list_(list), index_(index) {
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

void SkorraLayerRow::setSelectedLook(bool selected, bool nonSelectable, const std::string& reason) {
    selected_ = selected;
    setToolTip(nonSelectable ? QString::fromStdString(reason) : QString());
    // Kept as a widget property, which `paintEvent()` reads to draw the veil. The tooltip gives
    // the reason only while the row is blocked.
    setProperty("nonSelectable", nonSelectable);
    update();
}

void SkorraLayerRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (selected_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::withOpacity(Palette::accent(), 0.15));
        painter.drawRoundedRect(rect(), 2, 2);
    }
    // The veil goes over the selection colour, but child widgets paint after their parent, so the
    // icons and the name stay undimmed.
    if (property("nonSelectable").toBool())
        painter.fillRect(rect(), QColor(0, 0, 0, 110));
}

void SkorraLayerRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // `pressed_` and `dragging_` together make sure that one press ends either in a release or in
    // a single drag.
    pressed_ = true;
    dragging_ = false;
    downPoint_ = event->position().toPoint();
    list_.rowPressed(index_, event->modifiers(), 1);
}

// Does not set `pressed_`, so moving after a double click starts no drag and the second release
// does not touch the selection, leaving the rename alone.
void SkorraLayerRow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        list_.rowPressed(index_, event->modifiers(), 2);
}

void SkorraLayerRow::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_ || dragging_ || !(event->buttons() & Qt::LeftButton))
        return;
    const QPointF delta = event->position() - QPointF(downPoint_);
    // A move by (2, 2) is about 2.8 and still counts as a click; (3, 0) starts the drag.
    if (std::hypot(delta.x(), delta.y()) < kDragStartDistance)
        return;
    // Set before the call, which blocks for the whole drag. If the rows may not move, it also
    // prevents another attempt on each further move of the same press.
    dragging_ = true;
    list_.startRowDrag(*this);
}

void SkorraLayerRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // After a drag the release is not reported, so the selection stays as it was dragged.
    if (pressed_ && !dragging_)
        list_.rowReleased(index_);
    pressed_ = false;
}

void SkorraLayerRow::enterEvent(QEnterEvent*) {
    list_.rowHovered(index_);
}
void SkorraLayerRow::leaveEvent(QEvent*) {
    list_.rowHovered(std::nullopt);
}

void SkorraLayerRow::contextMenuEvent(QContextMenuEvent* event) {
    std::unique_ptr<QMenu> menu = list_.contextMenuForIndex(index_);
    // Blocks until the menu closes; the menu is owned here and destroyed on return.
    menu->exec(event->globalPos());
}

// ---- Document

SkorraLayerDocView::SkorraLayerDocView(SkorraLayerListView& list, QWidget* parent) : QWidget(parent), list_(list) {
    setAcceptDrops(true);
    dropLine_ = new QFrame(this);
    // The drop line is a child placed by hand in the document's coordinates, so it scrolls with
    // the rows.
    dropLine_->setStyleSheet(QString("background: %1; border-radius: 1px;").arg(Palette::accent().name()));
    dropLine_->hide();
}

void SkorraLayerDocView::dragEnterEvent(QDragEnterEvent* event) {
    // Entering is judged like moving, so the line and the cursor are right before the first move.
    dragMoveEvent(event);
}

void SkorraLayerDocView::dragMoveEvent(QDragMoveEvent* event) {
    const std::optional<SkorraLayerDrop> drop = list_.dropFor(*event->mimeData(), event->position().y());
    if (!drop) {
        dropLine_->hide();
        event->ignore();
        return;
    }
    const int indent = static_cast<int>(drop->lineIndent);
    // The line is two pixels high around `lineY` and ends 6 short of the right edge. With indent
    // 14, `lineY` 50 and width 188 it starts at x 20, y 49 and is 188 - 14 - 12 = 162 wide.
    dropLine_->setGeometry(6 + indent, static_cast<int>(drop->lineY) - 1, width() - indent - 12, 2);
    dropLine_->show();
    dropLine_->raise();
    // Own rows are moved, files are copied, whatever action the source proposed.
    event->setDropAction(event->mimeData()->hasFormat(SkorraLayerListView::kRowsMimeType) ? Qt::MoveAction
                                                                                          : Qt::CopyAction);
    event->accept();
}

void SkorraLayerDocView::dragLeaveEvent(QDragLeaveEvent*) {
    dropLine_->hide();
}

// The line is hidden first, whether or not the drop is taken. Refused data is ignored, so the
// source learns that nothing was accepted.
void SkorraLayerDocView::dropEvent(QDropEvent* event) {
    dropLine_->hide();
    if (list_.dropMimeData(*event->mimeData(), event->position().y())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

}  // namespace vantrel

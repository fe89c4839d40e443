// The grading panel's views and geometry: the floating panel, its header with the title and the pick
// button, the well with the two circle views and the row of slot and pick buttons, and the readout.
// The panel is built once, on its first show, and afterwards only shown, hidden and resized.

#include "Lumeth/Plugin/Inspector/GradingPanel/LumethColorPanelController.hpp"

#include <QCursor>
#include <QFontMetrics>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "Lumeth/Plugin/Inspector/GradingPanel/LumethSurfaceCircleView.hpp"
#include "Lumeth/Plugin/Library/Views/LumethViewHelpers.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethDirectiveReaders.hpp"
#include "Platform/Text/RegularExpression.hpp"
#include "Platform/UI/Palette.hpp"
#include "VantrelKit/UI/QVFloatingPanel.hpp"

namespace vantrel {

namespace {

// Builds the panel's widgets in one pass, then works out the well's layout from two inputs: the
// ring count and the height of the button row. ensurePanel() ends in pushSurfaceSpec(), which
// gives the circle views their ring and axis labels and goes on to applyPanelLayout(). panelSize()
// adds up the same parts that applyPanelLayout() stacks, so the two must change together. The
// buttons' hidden flags decide whether the row takes any room, so the layout has to run again
// after one of them changes.
constexpr int kHeaderHeight = 28;
constexpr int kCircleGap = 8;
constexpr int kReadoutArea = 64;
// The readout's 64 plus the header's 28: what is left of the panel's height goes to the well.
constexpr int kBelowWellAndHeader = 92;
constexpr int kHeaderButtonsRight = 314;

// The panel's body keeps the arrow cursor over the whole panel, whatever cursor the host had set.
class LumethColorPanelBodyView : public QWidget {
public:
    explicit LumethColorPanelBodyView(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName("LumethColorPanel");
        setCursor(Qt::ArrowCursor);
    }
};

// A rectangle given from the bottom left of a parent `parentHeight` high, as Qt places it.
QRect fromBottom(int x, int y, int width, int height, int parentHeight) {
    // Qt counts y down from the top, so the bottom offset and the height both come off the
    // parent's height. The well, at offset 64 and H - 92 high, gets y = H - 64 - (H - 92) = 28,
    // just under the header.
    return {x, parentHeight - y - height, width, height};
}

}  // namespace

QSize LumethColorPanelController::panelSize(std::size_t rings, int wellRowHeight) {
    const int n = int(std::max<std::size_t>(rings, 1));
    // The lone gap is the well's padding, 4 below the lowest circle and 4 above the topmost item;
    // the last term is the gaps between circles. Two rings and a 24 high row give 24 + 8 + 2 *
    // kCircleHeight + 8. Zero rings are sized as one.
    const int well = wellRowHeight + kCircleGap + n * kCircleHeight + (n - 1) * kCircleGap;
    return {kPanelWidth, well + kBelowWellAndHeader};
}

LumethSurfaceCircleView* LumethColorPanelController::circle(std::size_t ring) const {
    // An index past the built circles gives null, so callers must check.
    return ring < circles_.size() ? circles_[ring] : nullptr;
}

QVFloatingPanel& LumethColorPanelController::ensurePanel() {
    if (panel_) return *panel_;
    const QSize size = panelSize(ringCount(), wellRowHeight());
    panel_ = std::make_unique<QVFloatingPanel>(size, "lumeth.gradingPanel.origin");
    body_ = new LumethColorPanelBodyView;
    body_->setFixedWidth(kPanelWidth);

    auto* header = new QVPanelDragHandleView(body_);
    header_ = header;
    title_ = new QLabel(LumethUIText("Color"), header_);
    title_->setFont(Palette::systemFont(13, QFont::DemiBold));
    title_->setStyleSheet(QString("color: %1;").arg(Palette::secondary().name(QColor::HexArgb)));
    const QSize titleSize = title_->sizeHint();
    title_->setGeometry(8, (kHeaderHeight - titleSize.height()) / 2, titleSize.width(), titleSize.height());
    // Starts with neither symbol nor text: refreshHeaderButtons() sets the title, decides whether
    // the button shows and then has it placed.
    pickButton_ = LumethMakeIconButton({}, {}, [this] { showPickMenu(); }, header_);
    pickButton_->setObjectName("LumethPickButton");
    pickButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    pickButton_->hide();

    readoutStack_ = new QWidget;
    readoutLayout_ = new QVBoxLayout(readoutStack_);
    readoutLayout_->setContentsMargins(4, 2, 4, 2);
    readoutLayout_->setSpacing(2);
    readoutLayout_->setAlignment(Qt::AlignTop);
    // Holds the stack at its layout's minimum size, so rows that don't fit make the resizable
    // scroll area scroll instead of being squeezed.
    readoutLayout_->setSizeConstraint(QLayout::SetMinimumSize);
    readoutScroll_ = new QScrollArea(body_);
    readoutScroll_->setFrameShape(QFrame::NoFrame);
    readoutScroll_->setWidgetResizable(true);
    // The scroll area takes ownership of the stack here. Qt wants the widget's layout in place
    // before this call.
    readoutScroll_->setWidget(readoutStack_);
    Palette::useThinScrollBars(*readoutScroll_);
    // Made after the scroll area, as its sibling, so it is stacked above it.
    readoutHint_ = new QLabel(QString::fromStdString(LumethReadoutPlaceholder()), body_);
    readoutHint_->setObjectName("LumethReadoutHint");
    readoutHint_->setFont(Palette::systemFont(11));
    readoutHint_->setStyleSheet(QString("color: %1;").arg(Palette::tertiary().name(QColor::HexArgb)));
    readoutHint_->setAlignment(Qt::AlignCenter);
    readoutHint_->setWordWrap(true);

    well_ = new QWidget(body_);
    well_->setObjectName("LumethColorWell");
    well_->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the border and fill on the well itself; a bare rule would also reach
    // the buttons and circles inside it.
    well_->setStyleSheet("#LumethColorWell { background: rgba(0, 0, 0, 51); border-radius: 8px;"
                         " border: 1px solid rgba(255, 255, 255, 40); }");
    const auto wellButton = [this](const char* symbol, const char* label, const char* name, auto action) {
        auto* button = LumethMakeIconButton(symbol, LumethUIText(label), action, well_);
        button->setObjectName(name);
        button->setFixedSize(18, 18);
        // Hidden from the start, so wellRowHeight() reserves no row until one of the buttons is
        // shown.
        button->hide();
        return button;
    };
    pickSourceButton_ = wellButton("eyedropper.halffull", "Set from screen", "LumethPickSourceButton",
                                   [this] { togglePickFromClip(); });
    pickSourceButton_->setToolTip(LumethUIText("Pick any color on screen to aim the selected handle at it."));
    addSlotButton_ = wellButton("plus", "Add", "LumethAddSlotButton", [this] { addSlotInstance(); });
    removeSlotButton_ = wellButton("minus", "Remove", "LumethRemoveSlotButton", [this] { removeSlotInstance(); });

    // Both circles are made up front, whatever the ring count; applyPanelLayout() shows the ones
    // in use. Each callback captures its ring by value, so the controller knows which circle a
    // puck index belongs to.
    for (std::size_t ring = 0; ring < 2; ++ring) {
        auto* view = new LumethSurfaceCircleView(well_);
        view->hide();
        view->onDragBegan = [this, ring](std::size_t puck) { beginPuckDrag(puck, ring); };
        view->onPuckMovedTo = [this, ring](std::size_t puck, LumethPuckPoint p) { applyPuckTo(p, puck, ring); };
        view->onDragEnded = [this](std::size_t) { endPuckDrag("mouse-up"); };
        view->onResetToCentre = [this, ring](std::size_t puck) { resetMappedControls(puck, ring); };
        circles_.push_back(view);
    }

    panel_->setPanelContentView(body_);
    panel_->setDragHandleView(header_);
    // Comes last because it needs the circles, and the layout it triggers needs panel_ and body_
    // too.
    pushSurfaceSpec();
    return *panel_;
}

void LumethColorPanelController::applyPanelLayout() {
    if (!panel_ || body_ == nullptr || circles_.empty()) return;
    const std::size_t n = ringCount();
    const int row = wellRowHeight();
    const QSize size = panelSize(n, row);
    const int H = size.height();
    const int wellHeight = H - kBelowWellAndHeader;
    // Both heights are whole numbers, so any difference resizes the window, while an unchanged
    // height leaves it alone.
    if (std::abs(panel_->window()->height() - H) > 0.5) panel_->setContentSize(size, panel_->window()->y());
    body_->setFixedSize(size);
    header_->setGeometry(0, 0, kPanelWidth, kHeaderHeight);
    readoutScroll_->setGeometry(fromBottom(4, 4, 312, 56, H));
    // Centred on the scroll area: that spans 4 to 60 from the bottom and the hint 16 to 48, both
    // with their middle at 32.
    readoutHint_->setGeometry(fromBottom(12, 16, 296, 32, H));
    well_->setGeometry(fromBottom(4, kReadoutArea, 312, wellHeight, H));

    // From the bottom up, the last ring first, so ring 0 ends on top; the well row sits above the
    // pick ring.
    const std::size_t pickRing = std::min(pickRingIndex(), n - 1);
    // With two rings, a 24 high row and the pick ring on top, ring 1 sits at 4, ring 0 at 12 +
    // kCircleHeight and the row at 12 + 2 * kCircleHeight. The row ends 4 short of the well's top.
    int y = 4;
    for (std::size_t i = n; i-- > 0;) {
        circles_[i]->show();
        circles_[i]->setGeometry(fromBottom(4, y, well_->width() - 8, kCircleHeight, wellHeight));
        y += kCircleHeight;
        if (row > 0 && i == pickRing) {
            layoutWellRow(fromBottom(4, y, well_->width() - 8, row, wellHeight));
            y += row;
        }
        y += kCircleGap;
    }
    // Surplus circles are hidden, not deleted, so they keep their callbacks and can return when
    // the ring count grows.
    for (std::size_t i = n; i < circles_.size(); ++i) circles_[i]->hide();
}

void LumethColorPanelController::pushSurfaceSpec() {
    if (circles_.empty()) return;
    const std::string source = lastSpecSource_.value_or("");
    for (std::size_t i = 0; i < std::min(ringCount(), circles_.size()); ++i) {
        circles_[i]->setRing(ringAtIndex(i));
        circles_[i]->setXAxisLabels(LumethSurfaceAxisLabels(source, i, u"xaxis"));
        circles_[i]->setYAxisLabels(LumethSurfaceAxisLabels(source, i, u"yaxis"));
    }
    // The ring count may have changed with the source, so the panel is laid out again each time.
    applyPanelLayout();
}

// Finds the same ring as pickRingIndex(), but gives null when there is no hue ring, where that one
// falls back to 0.
LumethSurfaceCircleView* LumethColorPanelController::hueCircle() const {
    for (std::size_t i = 0; i < std::min(ringCount(), circles_.size()); ++i) {
        if (ringAtIndex(i) == LumethRingKind::hue) return circles_[i];
    }
    return nullptr;
}

void LumethColorPanelController::layoutHeaderButtons() {
    if (pickButton_ == nullptr || pickButton_->isHidden()) return;
    const int width = QFontMetrics(pickButton_->font()).horizontalAdvance(pickButton_->text()) + 4;
    // Room for the tool button's own margins around the title.
    const int shown = width + 8;
    // Right-aligned, so a longer title grows to the left: text 60 wide gives shown = 72 and x =
    // 242. The text must be set before this runs.
    pickButton_->setGeometry(kHeaderButtonsRight - shown, 5, shown, 18);
}

int LumethColorPanelController::wellRowHeight() const {
    for (QToolButton* button : {pickSourceButton_, addSlotButton_, removeSlotButton_}) {
        // Asks for the button's own hidden flag, not isVisible(), which would be false for every
        // button while the panel is closed.
        if (button != nullptr && !button->isHidden()) return 24;
    }
    return 0;
}

void LumethColorPanelController::layoutWellRow(const QRect& rect) {
    std::vector<QToolButton*> shown;
    for (QToolButton* button : {addSlotButton_, removeSlotButton_, pickSourceButton_}) {
        if (button != nullptr && !button->isHidden()) shown.push_back(button);
    }
    if (shown.empty()) return;
    const int n = int(shown.size());
    // Centres only the shown buttons, 18 wide and 2 apart. Three take 58, so in a row at x 4 and
    // 304 wide they start at 127, 147 and 167.
    int x = int(std::lround(rect.x() + rect.width() / 2.0 - (18.0 * n + 2.0 * (n - 1)) / 2));
    const int y = int(std::lround(rect.y() + (rect.height() - 18) / 2.0));
    for (QToolButton* button : shown) {
        button->setGeometry(x, y, 18, 18);
        x += 20;
    }
}

std::vector<std::string> LumethSurfaceAxisLabels(std::string_view source, std::size_t ring, std::u16string_view key) {
    const auto lines = LumethColorSurfaceDirectives(utf16FromUTF8(source));
    // Directive lines are matched to rings by position; a ring without a line has no labels.
    if (ring >= lines.size()) return {};
    const auto value = LumethAttributeQuoted(lines[ring], key);
    if (!value) return {};
    std::vector<std::string> labels;
    for (const QString& piece : QString::fromStdU16String(*value).split(',')) {
        const QString label = piece.trimmed();
        if (!label.isEmpty()) labels.push_back(label.toStdString());
    }
    // An axis takes exactly two labels, one for each end, or none. Blank pieces are dropped before
    // the count: "cool, warm" and "cool,,warm" both give two labels, "a,b,c" gives none.
    return labels.size() == 2 ? labels : std::vector<std::string>{};
}

}  // namespace vantrel

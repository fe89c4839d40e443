/*
 * A row of buttons that turn a click into a set of clip indices and hand it to onSelect.
 * setClips() stores the clips and the allowed indices and calls rebuild() only when the buttons
 * could differ; ClipSelection works out which filters apply and which indices each one yields.
 * Handlers read the stored clips at the moment of the click, so a row that was kept still acts on
 * the latest ones. Without clips the buttons stay visible but dimmed and disabled.
 */
#include "Vantrel_Quen_FCP/Views/ClipSelectionToolbar.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Symbols.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "Vantrel_Quen_FCP/Model/ClipSelection.hpp"
#include "Vantrel_Quen_FCP/Model/RoleColor.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVStatusColors.hpp"
#include "Vantrel_Quen_FCP/SharedControls/ToolbarCell.hpp"
#include "Vantrel_Quen_FCP/SharedControls/ToolbarDivider.hpp"
#include "Vantrel_Quen_FCP/SharedControls/ToolbarGroup.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vantrel {

namespace {

// A filter or action button of the toolbar: a 6-point dot in its colour, or a symbol, then the
// label, in the caption 2 style and the secondary colour; no bezel.
class ToolbarTextButton : public QAbstractButton {
public:
    ToolbarTextButton(const QString& label, std::optional<QColor> dot, QString symbol, QWidget* parent = nullptr)
        : QAbstractButton(parent), dot_(dot), symbol_(std::move(symbol)) {
        setText(label);
        setFont(Palette::systemFont(Palette::kCaption2FontSize));
        setCursor(Qt::PointingHandCursor);
    }
    // Reserves the 11-point symbol width for both kinds of mark, so a button with a 6-point dot
    // asks for 5 points more than it paints.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {kMarkSize + kSpacing + metrics.horizontalAdvance(text()), std::max(metrics.height(), kMarkSize)};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Both marks are centred on this line: the dot reaches 3 above and below it, the symbol
        // 5.5.
        const int middle = height() / 2;
        if (dot_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(*dot_);
            painter.drawEllipse(QRectF(0, middle - 3.0, 6, 6));
        } else {
            Symbols::paint(painter, symbol_.toStdString(), QRectF(0, middle - kMarkSize / 2.0, kMarkSize, kMarkSize),
                           Palette::secondary());
        }
        painter.setPen(isDown() ? Palette::primary() : Palette::secondary());
        painter.setFont(font());
        // The text starts 8 points after the mark actually drawn: at 14 behind a dot, at 19 behind
        // a symbol.
        const int textLeft = (dot_ ? 6 : kMarkSize) + kSpacing;
        painter.drawText(QRect(textLeft, 0, width() - textLeft, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    static constexpr int kMarkSize = 11;
    static constexpr int kSpacing = 8;
    std::optional<QColor> dot_;
    QString symbol_;
};

// Red diagonal stripes in a small rounded swatch: how the timelines mark overlapping captions.
class DiagonalStripesSwatch : public QWidget {
public:
    explicit DiagonalStripesSwatch(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(14, 10); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(rect(), 2, 2);
        // The bands lean out past the edges of the swatch; the clip path cuts them off and gives
        // them the rounded corners.
        painter.setClipPath(clip);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::withOpacity(QVStatusColors::error(), 0.55));
        const double w = width();
        const double h = height();
        // Each band is a parallelogram 2 wide that moves right by the full height on its way up,
        // which makes 45 degrees. At height 10, a start of 0 gives the corners (0,10), (2,10),
        // (12,0) and (10,0).
        for (const double x : ClipSelection::overlapStripeStarts(w, h)) {
            QPainterPath band;
            band.moveTo(x, h);
            band.lineTo(x + 2, h);
            band.lineTo(x + h + 2, 0);
            band.lineTo(x + h, 0);
            band.closeSubpath();
            painter.drawPath(band);
        }
    }
};

QColor roleQColor(const std::string& role) {
    const auto colour = RoleColor::of(role);
    return QColor::fromRgbF(static_cast<float>(colour.red), static_cast<float>(colour.green),
                            static_cast<float>(colour.blue));
}

QWidget* overlapsLegend() {
    auto* legend = new QWidget;
    auto* row = new QHBoxLayout(legend);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new DiagonalStripesSwatch);
    row->addWidget(makeTextLabel(QObject::tr("Overlaps"), Palette::systemFont(Palette::kCaption2FontSize),
                                 Palette::secondary(), nullptr));
    return legend;
}

}  // namespace

ClipSelectionToolbar::ClipSelectionToolbar(bool showOverlapsLegend, bool showRoleFilters, QWidget* parent)
    : QWidget(parent),
      showOverlapsLegend_(showOverlapsLegend),
      showRoleFilters_(showRoleFilters),
      layout_(new QHBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(8);
    rebuild();
}

void ClipSelectionToolbar::setClips(std::vector<FCPXMLParser::AudioClip> clips, std::optional<Indices> allowed) {
    // The buttons depend on the clips' kinds and roles only; the same clips keep the same row.
    const auto sameKinds = [](const std::vector<FCPXMLParser::AudioClip>& a, const std::vector<FCPXMLParser::AudioClip>& b) {
        // The four-iterator form of std::equal also returns false for lists of different length,
        // so an added or removed clip always counts as a change.
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
            return x.isCompound == y.isCompound && x.role == y.role;
        });
    };
    // Has to be worked out before the moves below, which overwrite the old clips and empty the new
    // ones.
    const bool unchanged = sameKinds(clips, clips_) && allowed == allowed_;
    // Stored even when the row is kept, because the click handlers read clips_ and allowed_
    // through this and must see the new data.
    clips_ = std::move(clips);
    allowed_ = std::move(allowed);
    if (!unchanged) {
        rebuild();
    }
}

// Looks at the direct children of the group and skips the dividers and any cell whose item is not
// a button.
std::vector<QAbstractButton*> ClipSelectionToolbar::buttons() const {
    std::vector<QAbstractButton*> found;
    // Cells are plain widgets (no meta-object of their own), so they are told apart by their type.
    for (auto* child : group_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (auto* cell = dynamic_cast<ToolbarCell*>(child)) {
            if (auto* button = qobject_cast<QAbstractButton*>(cell->item())) {
                found.push_back(button);
            }
        }
    }
    return found;
}

QWidget* ClipSelectionToolbar::group() const { return group_; }

void ClipSelectionToolbar::rebuild() {
    // Later, not now: the button being clicked may be what changed the clips.
    while (auto* item = layout_->takeAt(0)) {
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    if (showOverlapsLegend_) {
        layout_->addWidget(overlapsLegend());
    }
    // Replaces the pointer before the old group is really destroyed, so buttons() and group()
    // refer to the new row from here on.
    group_ = new ToolbarGroup;
    // A click does nothing while no onSelect is set. The handlers below copy this lambda, as they
    // outlive the call to rebuild().
    const auto select = [this](const Indices& chosen) {
        if (onSelect) {
            onSelect(chosen);
        }
    };
    // Captures by reference, which is fine because it is used only within this call; the action it
    // receives is moved into the connection and has to own what it needs.
    const auto add = [&](const QString& label, std::optional<QColor> dot, const QString& symbol,
                         std::function<void()> action, bool divider) {
        auto* button = new ToolbarTextButton(label, dot, symbol);
        QObject::connect(button, &QAbstractButton::clicked, this, std::move(action));
        group_->addItem(new ToolbarCell(button));
        if (divider) {
            group_->addItem(new ToolbarDivider);
        }
    };
    const auto filters = ClipSelection::filters(clips_, allowed_, showRoleFilters_);
    if (filters.hasMain) {
        add(tr("Main"), Palette::accent(), {}, [=, this] { select(ClipSelection::mainClips(clips_, allowed_)); },
            true);
    }
    if (filters.hasCompound) {
        add(tr("Compound"), QVStatusColors::compoundAccent(), {},
            [=, this] { select(ClipSelection::compoundClips(clips_, allowed_)); }, true);
    }
    // role is a reference into the local filters, but the by-value capture copies the string
    // itself, so the handler still has its role after this method ends.
    for (const auto& role : filters.roles) {
        add(QString::fromStdString(ClipSelection::roleLabel(role)), roleQColor(role), {},
            [=, this] { select(ClipSelection::roleClips(clips_, allowed_, role)); }, true);
    }
    // Select All goes through allowedIndices(), so it respects the allowed set just as the filters
    // do.
    add(tr("Select All"), std::nullopt, "checkmark.rectangle.stack.fill",
        [=, this] { select(ClipSelection::allowedIndices(clips_, allowed_)); }, true);
    // Sends an empty set of indices rather than skipping the call, and is the last button, hence
    // no divider after it.
    add(tr("Deselect All"), std::nullopt, "rectangle.stack", [=] { select({}); }, false);
    layout_->addWidget(group_);
    // A present but unavailable control: 0.4 opacity and no input.
    const bool available = !clips_.empty();
    group_->setEnabled(available);
    // Effects nest badly (the root view may blur everything), so one is set only while dimmed.
    if (!available) {
        auto* dimming = new QGraphicsOpacityEffect(group_);
        dimming->setOpacity(0.4);
        group_->setGraphicsEffect(dimming);
    }
}

}  // namespace vantrel

// The readout under the grading panel's rings: the controls each ring's active puck drives, with
// their values, and the colour controls the active puck picks, with a swatch. With nothing to list
// a hint shows instead: a placeholder, or the sentence that judges the last declaration pick.

#include "Lumeth/Plugin/Inspector/GradingPanel/LumethColorPanelController.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

#include "Lumeth/Plugin/Inspector/GradingPanel/LumethSurfaceCircleView.hpp"
#include "Lumeth/Plugin/Library/Views/LumethViewHelpers.hpp"
#include "Platform/UI/Palette.hpp"
#include "VantrelKit/QVLane.hpp"

namespace vantrel {

namespace {

// A colour drawn as a small rounded square with a faint outline.
class LumethSwatchView : public QWidget {
public:
    explicit LumethSwatchView(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(12, 12); }
    // An empty colour leaves the swatch blank. Setting the same colour again returns early and
    // saves a repaint.
    void setSwatchColor(std::optional<QColor> colour) {
        if (colour == colour_) return;
        colour_ = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!colour_) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(*colour_);
        painter.setPen(QPen(Palette::withOpacity(Palette::primary(), 0.25), 1));
        // The half-pixel inset puts the edge at 0.5 to 11.5 in the 12-pixel square, so the 1-pixel
        // pen centred on it is not cut off at the sides.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    }

private:
    std::optional<QColor> colour_;
};

}  // namespace

// One row of the readout: a name, and a value or a swatch at the right.
class LumethReadoutRowView : public QWidget {
public:
    explicit LumethReadoutRowView(QWidget* parent = nullptr) : QWidget(parent) {
        // Rows keep their height; the readout scrolls when they do not fit.
        setFixedHeight(15);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        name_ = new QLabel(this);
        // Names can come from lane labels. Plain text keeps a label that contains markup from
        // being rendered as rich text.
        name_->setTextFormat(Qt::PlainText);
        value_ = new QLabel(this);
        value_->setFont(Palette::monospacedDigitFont(11));
        value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        swatch_ = new LumethSwatchView(this);
        swatch_->hide();
        // The stretch gives the name all spare width, which pushes the value or swatch to the
        // right edge.
        row->addWidget(name_, 1);
        row->addWidget(value_);
        row->addWidget(swatch_);
    }

    // Row views are reused for different rows, so every property is set on each call, including
    // those to be emptied. Otherwise a row that was a header would stay bold as a value row.
    void setRow(const LumethReadoutRow& row) {
        name_->setText(QString::fromStdString(row.name));
        if (row.swatch) {
            const auto& c = *row.swatch;
            // Lane values may lie outside 0 to 1; a component of 1.4 is drawn as 1.
            swatch_->setSwatchColor(QColor::fromRgbF(float(std::clamp(c[0], 0.0, 1.0)), float(std::clamp(c[1], 0.0, 1.0)),
                                                     float(std::clamp(c[2], 0.0, 1.0)), float(std::clamp(c[3], 0.0, 1.0))));
        } else {
            swatch_->setSwatchColor(std::nullopt);
        }
        swatch_->setVisible(row.swatch.has_value());
        // A row with neither value nor swatch is a heading and gets the bolder font and the other
        // colour.
        const bool header = !row.value && !row.swatch;
        name_->setFont(Palette::systemFont(11, header ? QFont::DemiBold : QFont::Normal));
        name_->setStyleSheet(
            QString("color: %1;").arg((header ? Palette::secondary() : Palette::tertiary()).name(QColor::HexArgb)));
        value_->setText(QString::fromStdString(row.value.value_or("")));
        value_->setStyleSheet(QString("color: %1;").arg(Palette::accent().name(QColor::HexArgb)));
    }

private:
    QLabel* name_;
    QLabel* value_;
    LumethSwatchView* swatch_;
};

std::string LumethReadoutPlaceholder() {
    return LumethUIText("The controls this puck drives are listed here.").toStdString();
}

// Chooses the decimals from the width of the control's range: none from 50 up, one from 5 up, two
// below that. With a range of 0 to 10, 3.46 reads "3.5"; with -1 to 1, 0.456 reads "0.46". Without
// a range, or with one of zero width, the value is shown as a whole number. The absolute value
// lets the limits come in either order.
std::string LumethReadoutValueText(const LumethSurfaceResponse& response, double value) {
    const double span = std::abs(response.maxValue - response.minValue);
    const char* format = !response.hasRange || span == 0 || span >= 50 ? "%.0f" : span >= 5 ? "%.1f" : "%.2f";
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Judges the measured cast against the direction declared for skin, foliage or sky. The side the
// cast falls on picks the wording, and its length picks "clearly" or "slightly". Any other
// declaration number, zero included, gives no sentence.
std::optional<std::string> LumethDeclarationSentence(std::int64_t declaration, double castX, double castY) {
    // Filled by position below, so a new case must keep this order. The direction is in degrees.
    struct Sentences {
        double direction;
        const char *right, *clearlyAhead, *slightlyAhead, *clearlyBehind, *slightlyBehind;
    };
    Sentences s{};
    switch (declaration) {
    case 1:
        s = {50, "Skin looks right.", "Skin is clearly too yellow.", "Skin is slightly too yellow.",
             "Skin is clearly too pink.", "Skin is slightly too pink."};
        break;
    case 2:
        s = {130, "Foliage looks right.", "Foliage is clearly too blue.", "Foliage is slightly too blue.",
             "Foliage is clearly too yellow.", "Foliage is slightly too yellow."};
        break;
    case 3:
        s = {243, "Sky looks right.", "Sky is clearly too purple.", "Sky is slightly too purple.",
             "Sky is clearly too green.", "Sky is slightly too green."};
        break;
    default: return std::nullopt;
    }
    const double length = std::hypot(castX, castY);
    const char* key = nullptr;
    // A cast this short has no usable direction, so it counts as a match.
    if (length < 1e-9) {
        key = s.right;
    } else {
        // Positive when the cast turns counter-clockwise from the declared direction (higher hues).
        const double theta = s.direction * std::numbers::pi / 180;
        // The cross product of the declared direction and the cast; its sign tells the side. For
        // skin at 50 degrees, a cast of (0, 0.5) gives 0.5 * cos 50, about 0.32, and with length
        // 0.5 reads "clearly too yellow". A cast of (0.2, 0) gives about -0.15 and reads "slightly
        // too pink".
        const double side = castY * std::cos(theta) - castX * std::sin(theta);
        // The whole length of the cast is compared, not its distance to the side.
        const bool clearly = length >= 0.35;
        key = side >= 0 ? (clearly ? s.clearlyAhead : s.slightlyAhead) : (clearly ? s.clearlyBehind : s.slightlyBehind);
    }
    // The English sentence doubles as the lookup key for the translated text.
    return LumethUIText(key).toStdString();
}

std::size_t LumethColorPanelController::readoutRowViewCount() const { return readoutRowViews_.size(); }

// Builds the list from scratch in two passes over the lanes: first the values each ring's active
// puck drives, ring by ring, then swatches for the colours the active puck picks. It changes no
// timeline, so it can run on every move of a drag.
void LumethColorPanelController::refreshReadout() {
    const QVTimeline* timeline = currentTimeline();
    const std::string source = timeline != nullptr ? entrySource(timeline) : std::string();
    if (timeline == nullptr || source.empty()) {
        setReadoutRows({});
        return;
    }
    const std::size_t n = std::min(ringCount(), circles_.size());
    const double fraction = editFraction();
    const auto drivable = drivableKeys(*timeline);
    const auto scoped = registry(timeline);
    const LumethGradingDeclarations declared = declarations(source, scoped);
    std::vector<std::string> names;
    for (std::size_t r = 0; r < n; ++r) names.push_back(puckNameAt(circles_[r]->activePuck(), r, declared));
    // Puck names serve as headings if they tell the rings apart. With two or more rings, an empty
    // name or one shared by two rings switches all headings to ring words: "Shadows" twice
    // becomes, say, "Hue" and "Light", while "Shadows" and "Sky" stay.
    bool ambiguous = false;
    if (n >= 2) {
        for (std::size_t r = 0; r < n; ++r) {
            if (names[r].empty()) ambiguous = true;
            for (std::size_t o = r + 1; o < n; ++o) ambiguous = ambiguous || names[r] == names[o];
        }
    }
    std::vector<LumethReadoutRow> rows;
    std::set<std::string> listed;
    for (std::size_t r = 0; r < n; ++r) {
        const auto responses = declared.responsesForRing(r);
        if (responses.empty()) continue;
        std::vector<LumethReadoutRow> values;
        for (const QVLane& lane : timeline->lanes) {
            const auto bare = LumethBareKeyForLane(lane, selectedRackEntryID_);
            if (!bare) continue;
            const auto response = responses.find(*bare);
            // A lane needs a response on this ring, must be drivable and must have a declared
            // default to be listed.
            if (response == responses.end() || !drivable.contains(lane.key) || !response->second.hasDefault) continue;
            if (!LumethResponseBelongsToPuck(response->second, names[r])) continue;
            const auto shown = valuesForLane(lane, fraction);
            // These lanes are skipped before they enter listed, so a colour lane among them can
            // still get a swatch in the second pass.
            if (shown.empty() || response->second.defaultIsHue) continue;
            // Shows the first component alone, and falls back to the lane's key when it has no
            // label.
            values.push_back({lane.label.empty() ? lane.key : lane.label,
                              LumethReadoutValueText(response->second, shown[0]), std::nullopt});
            listed.insert(lane.key);
        }
        // Leaving here keeps a ring with no values from adding a lone heading.
        if (values.empty()) continue;
        if (ambiguous) {
            const LumethRingKind kind = ringAtIndex(r);
            rows.push_back({LumethUIText(kind == LumethRingKind::hue     ? "Hue"
                                         : kind == LumethRingKind::light ? "Light"
                                                                         : "Surface")
                                .toStdString(),
                            std::nullopt, std::nullopt});
        } else if (!names[r].empty()) {
            // A single ring whose puck has no name gets its values without a heading.
            rows.push_back({names[r], std::nullopt, std::nullopt});
        }
        rows.insert(rows.end(), values.begin(), values.end());
    }
    // The colour controls the active puck picks, unless already listed.
    const auto picks = picksForActivePuck(*timeline, source);
    for (const QVLane& lane : timeline->lanes) {
        if (picks.empty()) break;
        const auto bare = LumethBareKeyForLane(lane, selectedRackEntryID_);
        if (!bare || listed.contains(lane.key)) continue;
        const auto kind = picks.find(*bare);
        if (kind == picks.end() || kind->second != LumethPickKind::color) continue;
        const auto shown = valuesForLane(lane, fraction);
        // A colour needs three components. A fourth is taken as alpha, and a lane with three is
        // shown opaque.
        if (shown.size() < 3) continue;
        rows.push_back({lane.label.empty() ? lane.key : lane.label, std::nullopt,
                        std::array<double, 4>{shown[0], shown[1], shown[2], shown.size() > 3 ? shown[3] : 1.0}});
    }
    if (rows.size() <= 1) rows.clear();
    setReadoutRows(std::move(rows));
}

void LumethColorPanelController::setReadoutRows(std::vector<LumethReadoutRow> rows) {
    // The layout stands for the whole readout: before it exists there is nothing to fill, and the
    // rows are dropped.
    if (readoutLayout_ == nullptr) return;
    readoutHint_->setVisible(rows.empty());
    readoutScroll_->setVisible(!rows.empty());
    // Adjusts the number of row views instead of rebuilding them: going from five rows to three
    // deletes the last two and rewrites the rest. Deleting a widget also takes it out of its
    // layout and parent.
    while (readoutRowViews_.size() > rows.size()) {
        delete readoutRowViews_.back();
        readoutRowViews_.pop_back();
    }
    while (readoutRowViews_.size() < rows.size()) {
        auto* view = new LumethReadoutRowView(readoutStack_);
        readoutLayout_->addWidget(view);
        readoutRowViews_.push_back(view);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) readoutRowViews_[i]->setRow(rows[i]);
    // Moved last, because the loop above still reads rows.
    readoutRows_ = std::move(rows);
}

// The sentence is stored even before the hint label exists. An empty one brings back the
// placeholder, and an unchanged one returns without touching the label.
void LumethColorPanelController::setDeclarationSentence(std::optional<std::string> sentence) {
    if (sentence == declarationSentence_) return;
    declarationSentence_ = std::move(sentence);
    if (readoutHint_ != nullptr)
        readoutHint_->setText(QString::fromStdString(declarationSentence_.value_or(LumethReadoutPlaceholder())));
}

}  // namespace vantrel

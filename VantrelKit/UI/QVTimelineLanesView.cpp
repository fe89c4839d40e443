/*
 * Draws animation lanes as rows of diamonds on a time track and turns clicks, drags and keys into
 * changes on model_, which holds the timeline, the selection and the row geometry. The model
 * reports back through its callbacks, and those repaint the view, refresh the easing bar or close
 * the keypose popover. Two popovers edit values, one for a single keypose and one for constants;
 * their dismissed handlers do the clean-up and clear the editor pointers. Open, close, navigate
 * and sidebar changes go out as notifications, which must be posted while the matching editor
 * pointer is still set. The optional graphModel_ holds a second timeline whose playhead and drags
 * are tied to the lanes.
 */
#include "VantrelKit/UI/QVTimelineLanesView.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Popover.hpp"
#include "Platform/UI/Symbols.hpp"
#include "VantrelKit/QVInspectorNotifications.hpp"
#include "VantrelKit/QVMiniViewerCanvas.hpp"
#include "VantrelKit/UI/QVGuideOverlay.hpp"
#include "VantrelKit/UI/QVKeyposeEditor.hpp"
#include "VantrelKit/UI/QVLaneValueField.hpp"
#include "VantrelKit/UI/QVStaticValuesEditor.hpp"

namespace vantrel {

namespace {

// Half the width and height of a diamond in pixels. Painting, the line ends between keyposes and
// the popover anchor all use it, so they stay aligned when it changes.
constexpr double kDiamondHalf = 5;
// Manhattan distance in pixels at which a press becomes a drag: a move of (1, 1) gives 2 and is
// still a click, (2, 1) gives 3 and drags.
constexpr int kDragSlop = 3;
constexpr int kPhaseBarHeight = 30;

using Hit = QVTimelineLanesModel::Hit;

}  // namespace

QVTimelineLanesView::QVTimelineLanesView(QWidget* parent) : QWidget(parent) {
    setObjectName("QVTimelineLanesView");
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    // The diamonds are painted, not widgets, so the popover needs a stand-alone widget to point
    // at. It is 10 by 10 pixels, the size of a diamond, and openKeyposePopover moves it over the
    // keypose before showing the popover.
    popoverAnchor_ = new QWidget(this);
    popoverAnchor_->setFixedSize(static_cast<int>(2 * kDiamondHalf), static_cast<int>(2 * kDiamondHalf));
    popoverAnchor_->setAttribute(Qt::WA_TransparentForMouseEvents);
    popoverAnchor_->hide();
    // Edits in the popover redraw the lanes; a timeline that lost the edited keypose closes it.
    model_.onSelectionChanged = [this](std::optional<QVTimelineLanesModel::KeyposeRef> selection) {
        if (editor_ && !selection) closeKeyposePopover();
        update();
    };
    model_.onEdited = [this] {
        refreshPhaseToggles();
        update();
    };

    phaseBar_ = new QWidget(this);
    phaseBar_->setObjectName("QVEasingPhaseBar");
    auto* bar = new QHBoxLayout(phaseBar_);
    bar->setContentsMargins(8, 0, 8, 0);
    bar->setSpacing(4);
    auto* title = new QLabel(tr("Ease"), phaseBar_);
    title->setFont(Palette::systemFont(Palette::kCaptionFontSize + 1));
    // HexArgb keeps the colour's alpha in the style sheet; the default name format would drop it.
    title->setStyleSheet(QString("color: %1").arg(Palette::secondary().name(QColor::HexArgb)));
    // The 8 pixels taken off match the bar's left margin, so the title ends where the lanes' label
    // column ends.
    title->setFixedWidth(static_cast<int>(QVTimelineLanesModel::kLabelWidth) - 8);
    bar->addWidget(title);
    const std::array<QString, 2> names{tr("In"), tr("Out")};
    const std::array<QString, 2> tips{tr("Ease the animation's start"), tr("Ease the animation's end")};
    for (int phase = 0; phase < 2; ++phase) {
        QToolButton* toggle = QVMakePillButton(names[phase], phaseBar_);
        toggle->setObjectName("QVEasingPhaseToggle");
        toggle->setToolTip(tips[phase]);
        // Connected to clicked, which setChecked does not emit, so refreshPhaseToggles can set the
        // buttons from the model without coming back here.
        QObject::connect(toggle, &QToolButton::clicked, this, [this, phase](bool on) { phaseToggled(phase, on); });
        bar->addWidget(toggle);
        phaseToggles_[phase] = toggle;
    }
    bar->addStretch(1);
    // Stays hidden until refreshPhaseToggles finds that the model reports a value for at least one
    // phase.
    phaseBar_->hide();
}

QVTimelineLanesView::~QVTimelineLanesView() {
    // The popover is a child and hides after this object is gone; it must not call back.
    if (popover_) QObject::disconnect(popover_, nullptr, this, nullptr);
    if (staticPopover_) QObject::disconnect(staticPopover_, nullptr, this, nullptr);
    // The dismissed handlers were just disconnected, so the close notifications for editors still
    // open have to be posted from here.
    if (editor_) postPopoverNotification(kQVStaticValuesPopoverDidCloseNotification);
    if (staticEditor_) postPopoverNotification(kQVStaticValuesPopoverDidCloseNotification, true);
}

// Replaces the timeline while a popover may be open. The target must be taken before the swap,
// because the editor's lane and keypose indexes refer to the old timeline. The flag tells the
// dismissed handler that a close during the swap came from the new timeline, so it keeps
// popoverTarget_ for retargetKeyposePopoverToLayerKey.
void QVTimelineLanesView::setTimeline(QVTimeline timeline) {
    // What the open popover shows, so a retarget can find it again in the new timeline.
    popoverTarget_ = openPopoverTarget();
    swappingTimeline_ = true;
    model_.setTimeline(std::move(timeline));
    swappingTimeline_ = false;
    // The test has to come after the swap: if the swap drops the selection, the popover closes and
    // its handler clears editor_. Otherwise the editor is shown the same indexes again, now over
    // the new data.
    if (editor_) editor_->showKeypose(editor_->keypose());
    if (staticEditor_) staticEditor_->refresh();
    refreshPhaseToggles();
    updateGeometry();
    update();
}

// Returns null for any phase other than 0 and 1, so the array is not read out of range.
QAbstractButton* QVTimelineLanesView::easingPhaseToggle(int phase) const {
    return phase == 0 || phase == 1 ? phaseToggles_[phase] : nullptr;
}

// Gives a default rectangle when the phase is out of range or its button is not on screen.
QVScreenRect QVTimelineLanesView::guidePhaseToggleScreenRect(int phase) const {
    const QAbstractButton* toggle = easingPhaseToggle(phase);
    if (!toggle || !toggle->isVisible()) return {};
    return QVScreenRectOfWidgetRect(*toggle, toggle->rect());
}

int QVTimelineLanesView::contentHeight() const {
    // Asks isHidden, the bar's own state, because isVisible is also false while a parent is not
    // yet shown and the height would then miss the bar.
    return static_cast<int>(model_.height()) + (phaseBar_->isHidden() ? 0 : kPhaseBarHeight);
}

// Copies the model's easing state to the two buttons and places the bar under the last row. Call
// it after anything that changes the model's height or rows, since the bar is in no layout.
void QVTimelineLanesView::refreshPhaseToggles() {
    const std::array<std::optional<bool>, 2> on{model_.easingPhase(QVTimelineLanesModel::kEasingPhaseIn),
                                               model_.easingPhase(QVTimelineLanesModel::kEasingPhaseOut)};
    // Tests whether a value is present, not whether it is true: a phase that is off (false) still
    // shows the bar, and only two empty values hide it.
    const bool shown = on[0] || on[1];
    for (int phase = 0; phase < 2; ++phase) {
        phaseToggles_[phase]->setChecked(on[phase].value_or(false));
        phaseToggles_[phase]->setEnabled(model_.easingPhaseEditable(phase));
    }
    phaseBar_->setGeometry(0, static_cast<int>(model_.height()), width(), kPhaseBarHeight);
    // True when the wanted state differs from the current one, for example shown while still
    // hidden. Comparing first avoids a new layout request on each refresh.
    if (shown == phaseBar_->isHidden()) {
        phaseBar_->setVisible(shown);
        updateGeometry();
    }
}

void QVTimelineLanesView::phaseToggled(int phase, bool on) {
    const bool changed = model_.setEasingPhase(phase, on);
    // Runs even when the model made no change, because the click has already flipped the button
    // and it must go back to what the model holds.
    refreshPhaseToggles();
    if (!changed) return;
    NotificationCenter::defaultCenter().post(
        Notification{kQVTimelineEasingPhaseDidToggleNotification, this, {{"phase", phase}, {"on", on}}});
}

// Finds the slider on screen for a lane label, looking in the keypose popover first and then in
// the constants popover. A lane with an empty label goes by its key, as it does in the painted
// rows.
QVLaneValueSlider* QVTimelineLanesView::valueSliderForLabel(const std::string& label) const {
    const auto shows = [&](const QVLane& lane) { return (lane.label.empty() ? lane.key : lane.label) == label; };
    if (editor_ && popover_ && popover_->isVisible()) {
        const auto& lanes = model_.timeline().lanes;
        const std::size_t lane = editor_->keypose().lane;
        if (lane < lanes.size() && shows(lanes[lane])) return editor_->valueSlider();
    }
    if (staticEditor_ && staticPopover_ && staticPopover_->isVisible()) return staticEditor_->sliderForLabel(label);
    return nullptr;
}

// Describes the edited keypose by label and time instead of by indexes, since indexes may point at
// something else once the timeline is replaced. Returns nothing when the popover is closed or the
// editor's indexes no longer fit the timeline.
std::optional<QVTimelineLanesView::PopoverTarget> QVTimelineLanesView::openPopoverTarget() const {
    if (!editor_ || !popover_ || !popover_->isVisible()) return std::nullopt;
    const auto ref = editor_->keypose();
    const auto& lanes = model_.timeline().lanes;
    if (ref.lane >= lanes.size() || ref.keypose >= lanes[ref.lane].keyposes.size()) return std::nullopt;
    const QVLane& lane = lanes[ref.lane];
    return PopoverTarget{lane.label.empty() ? lane.key : lane.label, lane.keyposes[ref.keypose].time};
}

// Moves the keypose popover to the matching keypose of another layer. With a target of label
// "Scale" at time 0.5, it opens the first keypose at 0.5 in a lane shown as "Scale" that has the
// given layer key, and closes the popover if there is none.
void QVTimelineLanesView::retargetKeyposePopoverToLayerKey(const std::string& layerKey) {
    // The popover may have closed when the timeline changed under it; it was open then.
    const std::optional<PopoverTarget> target = popoverTarget_ ? popoverTarget_ : openPopoverTarget();
    // The remembered target serves one retarget; a later call starts from whatever is open then.
    popoverTarget_.reset();
    if (!target) return;
    const auto& lanes = model_.timeline().lanes;
    for (std::size_t l = 0; l < lanes.size(); ++l) {
        const QVLane& lane = lanes[l];
        const std::string key = layerKeyOf(lane);
        // A lane with no layer key is accepted for any layer; a lane with a key must match it
        // exactly.
        if ((lane.label.empty() ? lane.key : lane.label) != target->label || (!key.empty() && key != layerKey)) continue;
        for (std::size_t k = 0; k < lane.keyposes.size(); ++k) {
            // Times are doubles, so equal keyposes are found with a tiny tolerance instead of an
            // exact comparison.
            if (std::fabs(lane.keyposes[k].time - target->time) < 1e-9) {
                openKeyposePopover({l, k});
                return;
            }
        }
    }
    closeKeyposePopover();
}

void QVTimelineLanesView::setActiveLayerKey(std::optional<std::string> key) {
    if (key == activeLayerKey_) return;
    activeLayerKey_ = std::move(key);
    graphChanged();
}

// Gives the graph its own timeline, with the second model made on first use. Until then
// graphLanesForLayerTitle reads the lanes' model. Edits in the graph are handed to
// onGraphTimelineMutated and do not touch model_.
void QVTimelineLanesView::setGraphTimeline(QVTimeline timeline) {
    if (!graphModel_) {
        graphModel_ = std::make_unique<QVTimelineLanesModel>();
        graphModel_->onTimelineMutated = [this](const QVTimeline& edited) {
            // The callback is looked up when the edit happens, so it may be set or replaced after
            // the graph model exists.
            if (onGraphTimelineMutated) onGraphTimelineMutated(edited);
        };
        // A drag in the graph counts as a drag in the lanes.
        graphModel_->onDragBegin = [this] {
            if (model_.onDragBegin) model_.onDragBegin();
        };
        graphModel_->onDragEnd = [this] {
            if (model_.onDragEnd) model_.onDragEnd();
        };
    }
    graphModel_->setTimeline(std::move(timeline));
    // Brings the graph to the lanes' playhead before listeners hear of the change; afterwards
    // setPlayheadFraction and scrubTo move both together.
    graphModel_->setPlayheadFraction(model_.playheadFraction());
    graphChanged();
}

void QVTimelineLanesView::setLayerOrder(std::vector<std::string> layerKeys) {
    if (layerKeys == layerOrder_) return;
    layerOrder_ = std::move(layerKeys);
    graphChanged();
}

void QVTimelineLanesView::setDropdownLayerTitles(std::vector<std::string> titles) {
    if (titles == dropdownLayerTitles_) return;
    dropdownLayerTitles_ = std::move(titles);
    graphChanged();
}

// Returns lane indexes, not row numbers, for the rows the graph's model lists, sorted by
// layerOrder_. An empty title takes the lanes of all layers.
std::vector<std::size_t> QVTimelineLanesView::graphLanesForLayerTitle(const std::string& title) const {
    const QVTimelineLanesModel& graph = graphModel_ ? *graphModel_ : model_;
    const auto& lanes = graph.timeline().lanes;
    std::vector<std::size_t> result;
    for (std::size_t lane : graph.rowLanes()) {
        if (title.empty() || lanes[lane].layerLabel == title) result.push_back(lane);
    }
    // Layers missing from the order follow the ordered ones.
    auto rank = [&](std::size_t lane) {
        // A key that is not found gives the size of the order as its rank, which sorts it last.
        // With the order b, a and lanes of layers a, b, c the ranks are 1, 0, 2, so the result is
        // b, a, c.
        const auto found = std::find(layerOrder_.begin(), layerOrder_.end(), layerKeyOf(lanes[lane]));
        return static_cast<std::size_t>(found - layerOrder_.begin());
    };
    // The sort must be stable so that lanes of one layer, which share a rank, keep their row
    // order.
    std::stable_sort(result.begin(), result.end(), [&](std::size_t a, std::size_t b) { return rank(a) < rank(b); });
    return result;
}

void QVTimelineLanesView::graphChanged() {
    if (onGraphChanged) onGraphChanged();
}

void QVTimelineLanesView::setRowFilter(std::function<bool(const QVLane&)> filter) {
    rowFilter_ = std::move(filter);
    applyRowFilters();
}

void QVTimelineLanesView::setConstantsLaneFilter(std::function<bool(const QVLane&)> filter) {
    constantsFilter_ = std::move(filter);
    applyRowFilters();
}

// Joins the two filters, which are set independently, into the one the model takes; a lane needs
// to pass both, and an unset filter passes every lane. With neither set the model gets an empty
// function. The bar and the size hint follow because the number of rows may change.
void QVTimelineLanesView::applyRowFilters() {
    std::function<bool(const QVLane&)> both;
    if (rowFilter_ || constantsFilter_) {
        both = [this](const QVLane& lane) {
            return (!rowFilter_ || rowFilter_(lane)) && (!constantsFilter_ || constantsFilter_(lane));
        };
    }
    model_.setRowFilter(std::move(both));
    refreshPhaseToggles();
    updateGeometry();
    update();
}

void QVTimelineLanesView::setStaticValuesAccessoryHeight(int height) {
    // A negative height counts as zero, so the rows cannot be pushed above the top edge.
    accessoryHeight_ = std::max(height, 0);
    reloadStaticValuesAccessory();
}

void QVTimelineLanesView::setStaticValuesAccessoryProvider(std::function<QWidget*()> provider) {
    accessoryProvider_ = std::move(provider);
    reloadStaticValuesAccessory();
}

// Kept for editors made later and also passed to the constants editor that is open now.
void QVTimelineLanesView::setChoiceIconProvider(std::function<QImage(const std::string& iconName)> provider) {
    choiceIconProvider_ = std::move(provider);
    if (staticEditor_) staticEditor_->setChoiceIconProvider(choiceIconProvider_);
}

// Replaces the widget above the rows with a fresh one from the provider. The inset is set to zero
// when there is no widget, whatever height was asked for, and must be set before
// refreshPhaseToggles, which places the bar by the model's height.
void QVTimelineLanesView::reloadStaticValuesAccessory() {
    delete accessory_;
    accessory_ = accessoryProvider_ ? accessoryProvider_() : nullptr;
    model_.setTopInset(accessory_ ? accessoryHeight_ : 0);
    if (accessory_) {
        accessory_->setParent(this);
        accessory_->setGeometry(0, 0, width(), accessoryHeight_);
        accessory_->show();
    }
    refreshPhaseToggles();
    updateGeometry();
    update();
}

// The layerKeyForLane callback, when set, overrides the key stored in the lane. Code here that
// compares layers goes through this method so that it uses the same keys.
std::string QVTimelineLanesView::layerKeyOf(const QVLane& lane) const {
    return layerKeyForLane ? layerKeyForLane(lane) : lane.layerKey;
}

// Collects the layers touched by the open keypose popover: the edited lane's own layer and, if
// keyposeStrictCoTimed_ is set, each layer with a keypose at the same time. For an edit at 0.5, a
// layer with a keypose at 0.5 is added and one with a keypose at 0.6 is not. Lanes without a key
// add nothing.
std::set<std::string> QVTimelineLanesView::openKeyposePopoverLayerKeys() const {
    std::set<std::string> keys;
    if (!editor_ || !popover_ || !popover_->isVisible()) return keys;
    const auto ref = editor_->keypose();
    const auto& lanes = model_.timeline().lanes;
    if (ref.lane >= lanes.size() || ref.keypose >= lanes[ref.lane].keyposes.size()) return keys;
    if (const std::string own = layerKeyOf(lanes[ref.lane]); !own.empty()) keys.insert(own);
    if (!keyposeStrictCoTimed_) return keys;
    const double time = lanes[ref.lane].keyposes[ref.keypose].time;
    for (const QVLane& lane : lanes) {
        const std::string key = layerKeyOf(lane);
        if (key.empty()) continue;
        for (const QVKeyPose& keypose : lane.keyposes) {
            if (std::fabs(keypose.time - time) < 1e-9) keys.insert(key);
        }
    }
    return keys;
}

// Moves the playhead from outside. Unlike scrubTo it does not call onScrub, so a listener that
// sets the playhead in answer to a scrub does not start a loop.
void QVTimelineLanesView::setPlayheadFraction(double fraction) {
    model_.setPlayheadFraction(fraction);
    if (graphModel_) graphModel_->setPlayheadFraction(fraction);
    update();
}

QSize QVTimelineLanesView::sizeHint() const {
    // Asks for at least one row's height, so the view does not collapse when no lanes are listed.
    return {360, std::max(contentHeight(), static_cast<int>(QVTimelineLanesModel::kRowHeight))};
}

// Gives the centre of a diamond in this view's coordinates, or (-1, -1) when the lane is filtered
// out of the rows or the keypose does not exist. The row test comes first, so an unknown lane
// index is not used to read the lanes.
QPoint QVTimelineLanesView::keyposePoint(std::size_t lane, std::size_t keypose) const {
    const auto& rows = model_.rowLanes();
    const auto row = std::find(rows.begin(), rows.end(), lane);
    if (row == rows.end() || keypose >= model_.timeline().lanes[lane].keyposes.size()) return {-1, -1};
    const double y = model_.rowTop(static_cast<std::size_t>(row - rows.begin())) + QVTimelineLanesModel::kRowHeight / 2;
    return QPoint(static_cast<int>(std::lround(model_.xForFraction(model_.timeline().lanes[lane].keyposes[keypose].time))),
                  static_cast<int>(y));
}

// The time that edits apply to: the keypose in the open editor if its indexes still fit the
// timeline, otherwise the playhead.
double QVTimelineLanesView::staticPopoverEditFraction() const {
    if (editor_) {
        const auto ref = editor_->keypose();
        const auto& lanes = model_.timeline().lanes;
        if (ref.lane < lanes.size() && ref.keypose < lanes[ref.lane].keyposes.size()) {
            return lanes[ref.lane].keyposes[ref.keypose].time;
        }
    }
    return model_.playheadFraction();
}

void QVTimelineLanesView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    model_.setWidth(width());
    if (accessory_) accessory_->setGeometry(0, 0, width(), accessoryHeight_);
    // The accessory and the phase bar are placed by hand, so each width change has to be passed on
    // to them.
    phaseBar_->setGeometry(0, static_cast<int>(model_.height()), width(), kPhaseBarHeight);
}

// Paints row by row, with the stripe first, then label, track line, the lines between keyposes and
// the diamonds, so each covers what lies under it. The playhead comes last and crosses all rows.
void QVTimelineLanesView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const auto& lanes = model_.timeline().lanes;
    const auto& rows = model_.rowLanes();
    const auto selection = model_.selection();
    painter.setFont(Palette::systemFont(Palette::kCaptionFontSize + 1));
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const QVLane& lane = lanes[rows[row]];
        const double top = model_.rowTop(row);
        const double middle = top + QVTimelineLanesModel::kRowHeight / 2;
        if (row % 2 == 1) {
            painter.fillRect(QRectF(0, top, width(), QVTimelineLanesModel::kRowHeight), Palette::white(0.03));
        }
        painter.setPen(lane.locked ? Palette::tertiary() : Palette::secondary());
        // Starts 8 pixels in and ends 4 pixels before the label column does, which leaves a gap
        // between a long, elided label and the track.
        const QRectF labelRect(8, top, QVTimelineLanesModel::kLabelWidth - 12, QVTimelineLanesModel::kRowHeight);
        painter.drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft,
                         painter.fontMetrics().elidedText(QString::fromStdString(lane.label.empty() ? lane.key : lane.label),
                                                          Qt::ElideRight, static_cast<int>(labelRect.width())));
        painter.setPen(QPen(Palette::white(0.12), 1));
        painter.drawLine(QPointF(model_.trackLeft(), middle), QPointF(model_.trackRight(), middle));
        const auto& keyposes = lane.keyposes;
        // Written as k + 1 < size because size - 1 would wrap round to a huge number for a lane
        // with no keyposes.
        for (std::size_t k = 0; k + 1 < keyposes.size(); ++k) {
            const double x0 = model_.xForFraction(keyposes[k].time), x1 = model_.xForFraction(keyposes[k + 1].time);
            const bool hold = keyposes[k].outgoing && keyposes[k].outgoing->endpointsLinked;
            if (!keyposes[k].outgoing) continue;  // steps: nothing between the keyposes
            // A segment whose endpoints are linked is drawn as a thin dashed line, 1.5 wide; other
            // segments are solid, 4 wide and fainter.
            QPen pen(Palette::withOpacity(Palette::accent(), hold ? 0.8 : 0.55), hold ? 1.5 : 4, hold ? Qt::DashLine : Qt::SolidLine,
                     Qt::RoundCap);
            painter.setPen(pen);
            // The line runs between the facing corners of the two diamonds: for keyposes at x 100
            // and 200 it goes from 105 to 195.
            painter.drawLine(QPointF(x0 + kDiamondHalf, middle), QPointF(x1 - kDiamondHalf, middle));
        }
        for (std::size_t k = 0; k < keyposes.size(); ++k) {
            const double x = model_.xForFraction(keyposes[k].time);
            QPainterPath diamond;
            diamond.moveTo(x, middle - kDiamondHalf);
            diamond.lineTo(x + kDiamondHalf, middle);
            diamond.lineTo(x, middle + kDiamondHalf);
            diamond.lineTo(x - kDiamondHalf, middle);
            diamond.closeSubpath();
            const bool selected = selection && selection->lane == rows[row] && selection->keypose == k;
            // An outline in the background colour keeps diamonds apart from each other where they
            // overlap.
            painter.setPen(QPen(Palette::windowBackground(), 1));
            painter.setBrush(selected ? Palette::accent() : Palette::primary());
            painter.drawPath(diamond);
        }
    }
    const double playheadX = model_.xForFraction(model_.playheadFraction());
    painter.setPen(QPen(Palette::accent(), 1.5));
    // Starts below the accessory and stops at the model's height, so it does not run into the
    // phase bar.
    painter.drawLine(QPointF(playheadX, model_.topInset()), QPointF(playheadX, model_.height()));
}

// Moves the playhead to a mouse position and tells onScrub. The fraction is read back from the
// model, so the graph and the listener get the value the model holds.
void QVTimelineLanesView::scrubTo(double x) {
    model_.setPlayheadFraction(model_.fractionForX(x));
    if (graphModel_) graphModel_->setPlayheadFraction(model_.playheadFraction());
    update();
    if (onScrub) onScrub(model_.playheadFraction());
}

// Decides what a left press starts. A press on a keypose selects it and leaves the popover to the
// release, when it is known whether the mouse moved. A press elsewhere clears the selection,
// except on an interval, and a press on the track also starts a scrub.
void QVTimelineLanesView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressPoint_ = event->position().toPoint();
    const Hit hit = model_.hitTest(event->position().x(), event->position().y());
    keyposeMoved_ = false;
    switch (hit.kind) {
    case Hit::Kind::keypose:
        model_.selectKeypose(QVTimelineLanesModel::KeyposeRef{hit.lane, hit.keypose});
        gesture_ = model_.beginKeyposeDrag(hit) ? Gesture::keypose : Gesture::none;
        // The model refused the drag, so there is no drag to wait for and the popover opens at
        // once.
        if (gesture_ == Gesture::none) openKeyposePopover({hit.lane, hit.keypose});
        break;
    case Hit::Kind::interval: openKeyposePopover({hit.lane, hit.keypose}); break;
    case Hit::Kind::track:
        model_.selectKeypose(std::nullopt);
        gesture_ = Gesture::scrub;
        scrubTo(event->position().x());
        break;
    default: model_.selectKeypose(std::nullopt); break;
    }
}

void QVTimelineLanesView::mouseMoveEvent(QMouseEvent* event) {
    if (gesture_ == Gesture::scrub) return scrubTo(event->position().x());
    if (gesture_ != Gesture::keypose) return;
    // The threshold counts only until it is first passed. After that keyposeMoved_ stays set, so
    // the keypose can be dragged back close to where it was pressed.
    if (!keyposeMoved_ && (event->position().toPoint() - pressPoint_).manhattanLength() < kDragSlop) return;
    keyposeMoved_ = true;
    model_.dragKeyposeTo(event->position().x());
    update();
}

void QVTimelineLanesView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    // Clears the gesture before anything else runs, so moves that arrive while a popover opens are
    // not taken as part of the drag.
    const Gesture gesture = std::exchange(gesture_, Gesture::none);
    if (gesture != Gesture::keypose) return;
    // Runs for a plain click too, because the press already began a drag in the model and that has
    // to be ended. The selection is read afterwards, as the drag may have changed it.
    model_.endKeyposeDrag();
    // A press that did not move is a click: it opens the keypose.
    if (!keyposeMoved_ && model_.selection()) openKeyposePopover(*model_.selection());
}

// Adds a keypose at the clicked time and opens it. Existing diamonds are left out, so no second
// keypose is put on top of one. As the base class is not called, the second press does not reach
// mousePressEvent and starts no gesture.
void QVTimelineLanesView::mouseDoubleClickEvent(QMouseEvent* event) {
    const Hit hit = model_.hitTest(event->position().x(), event->position().y());
    if (hit.kind != Hit::Kind::track && hit.kind != Hit::Kind::interval) return;
    if (auto added = model_.addKeypose(hit.lane, hit.fraction)) {
        update();
        openKeyposePopover(*added);
    }
}

void QVTimelineLanesView::keyPressEvent(QKeyEvent* event) {
    // Without a selection the key goes to the base class, which lets a parent widget handle it.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && model_.selection()) {
        model_.deleteKeypose(*model_.selection());
        update();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Selects a keypose and shows it in the popover. An editor that is already open is reused and
// reported as a navigation; otherwise a new editor is made and reported as opened, and only then
// is onKeyposeLayerActivated called.
void QVTimelineLanesView::openKeyposePopover(QVTimelineLanesModel::KeyposeRef keypose) {
    model_.selectKeypose(keypose);
    // The model decides whether the reference can be selected; if nothing is selected, no popover
    // opens.
    if (!model_.selection()) return;
    const QPoint at = keyposePoint(keypose.lane, keypose.keypose);
    popoverAnchor_->move(at - QPoint(static_cast<int>(kDiamondHalf), static_cast<int>(kDiamondHalf)));
    if (editor_) {
        editor_->showKeypose(keypose);
        popover_->showAnchored(popoverAnchor_, Popover::ArrowEdge::top);
        postPopoverNotification(kQVStaticValuesPopoverDidNavigateNotification);
        return;
    }
    if (!popover_) {
        // Modeless: the panels opened beside it (the shader browser, the layer list) take input.
        popover_ = new Popover(this, Popover::Behaviour::modeless);
        popover_->setLetsPressesThrough(popoversLetPressesThrough_);
        QObject::connect(popover_, &Popover::dismissed, this, [this] {
            if (!editor_) return;
            // Order matters here: running slider drags are ended and the close notification is
            // posted while editor_ is still set, since the notification carries the editor as its
            // content view.
            QVLaneValueSlider::endDragsIn(*editor_);
            // Closed by the user, not by a new timeline: nothing to retarget.
            if (!swappingTimeline_) popoverTarget_.reset();
            postPopoverNotification(kQVStaticValuesPopoverDidCloseNotification);
            // The editor stays the popover's content until the next one replaces it.
            editor_ = nullptr;
        });
    }
    editor_ = new QVKeyposeEditor(model_, keypose, clipDurationSeconds_);
    popover_->setContent(withRightPanelToggle(editor_, keyposeRightPanelToggle_));
    // The popover must be on screen before the open notification, which reports its position and
    // size.
    popover_->showAnchored(popoverAnchor_, Popover::ArrowEdge::top);
    postPopoverNotification(kQVStaticValuesPopoverDidOpenNotification);
    if (onKeyposeLayerActivated) {
        const std::string layer = layerKeyOf(model_.timeline().lanes[keypose.lane]);
        if (!layer.empty()) onKeyposeLayerActivated(layer);
    }
}

// Only hides the popover; ending drags, posting the notification and clearing editor_ are left to
// the dismissed handler, so closing by the user and by code take the same path.
void QVTimelineLanesView::closeKeyposePopover() {
    if (popover_ && popover_->isVisible()) popover_->hide();
}

// The same rule as in applyRowFilters. It reads the current filters at each call, so an editor
// that holds it follows later filter changes.
bool QVTimelineLanesView::listsConstant(const QVLane& lane) const {
    return (!rowFilter_ || rowFilter_(lane)) && (!constantsFilter_ || constantsFilter_(lane));
}

bool QVTimelineLanesView::hasUnoptedLanes() const {
    // A value set by the owner wins, even when it is false; the timeline is searched only if none
    // was set.
    if (ownerConstantsAvailable_) return *ownerConstantsAvailable_;
    return !QVStaticValuesEditor::lanesListed(model_.timeline(), [this](const QVLane& lane) { return listsConstant(lane); },
                                              model_.playheadFraction())
                .empty();
}

// Shows the constants popover beside the anchor, or beside this view when the anchor is null. The
// keypose popover is closed first, which also makes the reported edit fraction fall back to the
// playhead. If the popover is already open, its editor is rebuilt and kept instead of being
// replaced.
void QVTimelineLanesView::openStaticValuesPopover(QWidget* anchor) {
    if (anchor == nullptr) anchor = this;
    closeKeyposePopover();
    if (!staticPopover_) {
        staticPopover_ = new Popover(this, Popover::Behaviour::modeless);
        staticPopover_->setLetsPressesThrough(popoversLetPressesThrough_);
        QObject::connect(staticPopover_, &Popover::dismissed, this, [this] {
            if (!staticEditor_) return;
            QVLaneValueSlider::endDragsIn(*staticEditor_);
            postPopoverNotification(kQVStaticValuesPopoverDidCloseNotification, true);
            staticEditor_ = nullptr;
        });
    }
    if (staticEditor_ && staticPopover_->isVisible()) {
        // Asked again while open: the same popover shows beside the anchor, up to date.
        staticEditor_->rebuild();
        staticPopover_->showAnchored(anchor, Popover::ArrowEdge::top);
        postPopoverNotification(kQVStaticValuesPopoverDidOpenNotification, true);
        return;
    }
    staticEditor_ = new QVStaticValuesEditor(model_, [this](const QVLane& lane) { return listsConstant(lane); },
                                             constantCategory_);
    if (choiceIconProvider_) staticEditor_->setChoiceIconProvider(choiceIconProvider_);
    if (!spotlightLabel_.empty()) staticEditor_->setSpotlightLabel(spotlightLabel_);
    staticEditor_->onCategorySelected = [this](const std::string& category) {
        // Remembered here because the editor is dropped on close; the next one is created with
        // this category.
        constantCategory_ = category;
        postPopoverNotification(kQVStaticValuesPopoverDidNavigateNotification, true);
    };
    staticEditor_->onLaneOptedIn = [this](const std::string& key) {
        // An opted-in lane can add a row, so the size hint and the minimum height have to grow
        // with it.
        updateGeometry();
        setMinimumHeight(contentHeight());
        update();
        if (onConstantLaneOptedIn) onConstantLaneOptedIn(key);
    };
    staticEditor_->onChoiceSelected = [this](const std::string& key, std::size_t index) {
        if (onConstantChoiceSelected) onConstantChoiceSelected(key, index);
    };
    // Takes over the category the editor settled on, so the stored one agrees with what is shown.
    constantCategory_ = staticEditor_->selectedCategory();
    // The popover takes the pointer, so the accessory shows in it too: its own copy, fresh each time.
    if (accessoryProvider_) staticEditor_->setAccessory(accessoryProvider_(), accessoryHeight_);
    staticPopover_->setContent(withRightPanelToggle(staticEditor_, constantsRightPanelToggle_));
    staticPopover_->showAnchored(anchor, Popover::ArrowEdge::top);
    postPopoverNotification(kQVStaticValuesPopoverDidOpenNotification, true);
}

void QVTimelineLanesView::setPopoversLetPressesThrough(bool through) {
    // Stored as well, because each popover is created on first use and takes the setting then.
    popoversLetPressesThrough_ = through;
    for (Popover* popover : {popover_, staticPopover_}) {
        if (popover) popover->setLetsPressesThrough(through);
    }
}

void QVTimelineLanesView::closeStaticValuesPopover() {
    if (staticPopover_ && staticPopover_->isVisible()) staticPopover_->hide();
}

// Works with the popover closed as well: the category is kept for the next editor. With an editor
// open, the one it reports afterwards is kept.
void QVTimelineLanesView::selectConstantCategory(const std::string& category) {
    constantCategory_ = category;
    if (staticEditor_) {
        staticEditor_->selectCategory(category);
        constantCategory_ = staticEditor_->selectedCategory();
    }
}

// Records the sidebar state and posts one notification for each popover on screen. The callback at
// the end runs on each change, even with no popover open.
void QVTimelineLanesView::setSidebarVisible(bool visible) {
    if (sidebarVisible_ == visible) return;
    sidebarVisible_ = visible;
    if (popover_ && popover_->isVisible()) postPopoverNotification(kQVStaticValuesSidebarVisibilityDidChangeNotification);
    if (staticPopover_ && staticPopover_->isVisible()) {
        postPopoverNotification(kQVStaticValuesSidebarVisibilityDidChangeNotification, true);
    }
    if (onEditorCompactModeChanged_) onEditorCompactModeChanged_();
}

// Wraps an editor in a column with a toggle button on top and returns the widget to use as popover
// content. If the toggle is not supported it returns the editor itself and leaves the caller's
// pointer null, which the other methods read as no button.
QWidget* QVTimelineLanesView::withRightPanelToggle(QWidget* editor, QPointer<QToolButton>& toggle) {
    toggle = nullptr;
    if (!rightPanelToggleSupported_) return editor;
    auto* content = new QWidget;
    content->setObjectName("QVEditorContent");
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(8, 4, 8, 0);
    row->addStretch(1);
    toggle = new QToolButton(content);
    toggle->setObjectName("QVEditorRightPanelToggle");
    toggle->setIcon(Symbols::icon("sidebar.right", palette().color(QPalette::WindowText), 14));
    toggle->setToolTip(tr("Show or hide the side panel"));
    toggle->setCheckable(true);
    toggle->setAutoRaise(true);
    connect(toggle, &QToolButton::toggled, this, [this](bool on) { setEditorRightPanelVisible(on); });
    row->addWidget(toggle);
    column->addLayout(row);
    column->addWidget(editor);
    // The caller's pointer is already set, so this gives the new button its checked and visible
    // state before the popover shows it.
    refreshRightPanelToggles();
    return content;
}

void QVTimelineLanesView::refreshRightPanelToggles() {
    for (QToolButton* toggle : {keyposeRightPanelToggle_.data(), constantsRightPanelToggle_.data()}) {
        if (!toggle) continue;
        // Without the blocker setChecked would emit toggled and call setEditorRightPanelVisible
        // again from inside a refresh.
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(rightPanelVisible_);
        toggle->setVisible(rightPanelToggleAvailable_);
    }
}

// Takes effect on content built after this call; a popover that is open keeps what it has.
// setEditorRightPanelToggleAvailable, by contrast, shows or hides existing buttons at once.
void QVTimelineLanesView::setEditorRightPanelToggleSupported(bool supported) { rightPanelToggleSupported_ = supported; }

void QVTimelineLanesView::setEditorRightPanelToggleAvailable(bool available) {
    rightPanelToggleAvailable_ = available;
    refreshRightPanelToggles();
}

// Both a click on either button and outside calls end here. The early return means the callback
// runs once per change, and the refresh keeps the two buttons alike.
void QVTimelineLanesView::setEditorRightPanelVisible(bool visible) {
    if (rightPanelVisible_ == visible) return;
    rightPanelVisible_ = visible;
    refreshRightPanelToggles();
    if (onEditorRightPanelVisibilityChanged_) onEditorRightPanelVisibilityChanged_(visible);
}

// Returns the button of the popover on screen, the keypose one first, or null if that content was
// built without a button.
QAbstractButton* QVTimelineLanesView::editorRightPanelToggle() const {
    if (editor_ && popover_ && popover_->isVisible() && keyposeRightPanelToggle_) return keyposeRightPanelToggle_.data();
    if (staticEditor_ && staticPopover_ && staticPopover_->isVisible() && constantsRightPanelToggle_) {
        return constantsRightPanelToggle_.data();
    }
    return nullptr;
}

// Builds and posts a popover notification. A close carries just the content view; the others carry
// the kind and the edit fraction, and open and sidebar changes add the window and its rectangle on
// screen. The editor pointers are read here, so callers must not clear them beforehand.
void QVTimelineLanesView::postPopoverNotification(const char* name, bool constants) {
    Notification notification{name, this, {}};
    const std::string kind = constants ? "constants" : "keypose";
    QWidget* content = constants ? static_cast<QWidget*>(staticEditor_) : static_cast<QWidget*>(editor_);
    Popover* window = constants ? staticPopover_ : popover_;
    // Names are compared as pointers, not as text, so callers have to pass the named constants
    // themselves; an equal string from elsewhere need not match.
    if (name == kQVStaticValuesPopoverDidCloseNotification) {
        notification.userInfo["contentView"] = content;
    } else {
        notification.userInfo["kind"] = kind;
        notification.userInfo["fraction"] = staticPopoverEditFraction();
    }
    if (name == kQVStaticValuesSidebarVisibilityDidChangeNotification) {
        notification.userInfo["visible"] = sidebarVisible_;
    }
    if (name == kQVStaticValuesPopoverDidOpenNotification || name == kQVStaticValuesSidebarVisibilityDidChangeNotification) {
        notification.userInfo["sidebarVisible"] = sidebarVisible_;
        notification.userInfo["contentView"] = content;
        notification.userInfo["window"] = static_cast<QWidget*>(window);
        // Needs an existing popover. Callers see to that by posting these two names after showing
        // it or after testing that it is visible.
        const QRect global(window->mapToGlobal(QPoint(0, 0)), window->size());
        notification.userInfo["contentRect"] = QVRect{static_cast<double>(global.x()), static_cast<double>(global.y()),
                                                      static_cast<double>(global.width()),
                                                      static_cast<double>(global.height())};
    }
    NotificationCenter::defaultCenter().post(notification);
}

}  // namespace vantrel

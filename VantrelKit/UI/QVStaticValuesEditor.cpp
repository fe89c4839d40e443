/*
 * Builds and maintains a column of rows for editing the constant values of lanes that are not
 * animated. rebuild() takes the lanes that pass the filter and their visibility condition at the
 * playhead, groups them by category, and has makeRow() and makeEditor() create the widgets for the
 * selected category. Edits from those widgets go through writeValues() into the model, and a
 * queued rebuild follows when an edit changes which lanes qualify. The lane indices and values
 * recorded at build time let refresh() skip needless rebuilds. Because the editors hold lane
 * indices and not lanes, rows must be rebuilt when the list of lanes changes.
 */
#include "VantrelKit/UI/QVStaticValuesEditor.hpp"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

#include "Platform/UI/FlowLayout.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Symbols.hpp"
#include "VantrelKit/UI/QVLaneValueField.hpp"

namespace vantrel {

namespace {

constexpr int kLabelWidth = 96;
constexpr int kMaximumRowsHeight = 420;

// The value a lane holds while it is not animated: its first keypose's.
std::vector<double> constantValues(const QVLane& lane) {
    // Returns a copy, so the caller can keep the values after the timeline changes. A lane without
    // keyposes gives an empty list, which the callers have to expect.
    return lane.keyposes.empty() ? std::vector<double>{} : lane.keyposes.front().values;
}

// The values held decide the count; the component labels stand in when there are none. The result
// is at least 1, which makeEditor() relies on when it takes the first field.
std::size_t componentCount(const QVLane& lane) {
    const std::size_t held = constantValues(lane).size();
    if (held > 0) return held;
    return std::max<std::size_t>(lane.componentLabels.size(), 1);
}

bool isColor(const QVLane& lane) { return lane.valueType == kQVValueTypeColor; }
// A toggle stays a toggle even when it carries choice labels, so the two kinds of editor cannot
// both claim a lane.
bool isChoice(const QVLane& lane) { return !lane.isToggle && !lane.choiceLabels.empty(); }

// The template picture in one colour, at the picture's own density.
QPixmap tinted(const QImage& picture, const QColor& colour) {
    QImage image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        // SourceIn keeps the picture's alpha and replaces its colour, so the shape and its soft
        // edges survive. The painter lives in its own scope because it must be finished before the
        // image is read below.
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), colour);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(picture.devicePixelRatio());
    return pixmap;
}

// A choice pill that shows its choice's picture, tinted as the label would be, the label kept as
// its tooltip and accessible name.
void showChoicePicture(QToolButton& button, const QImage& picture) {
    QIcon icon;
    icon.addPixmap(tinted(picture, Palette::secondary()), QIcon::Normal, QIcon::Off);
    // The On picture is used while the pill is checked, the Off ones while it is not.
    icon.addPixmap(tinted(picture, Palette::primary()), QIcon::Normal, QIcon::On);
    icon.addPixmap(tinted(picture, Palette::tertiary()), QIcon::Disabled, QIcon::Off);
    button.setIcon(icon);
    // The size is in logical pixels: a 32 by 32 picture with a pixel ratio of 2 gives a 16 by 16
    // icon that stays sharp on a dense screen.
    button.setIconSize(picture.deviceIndependentSize().toSize());
    button.setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The button must already have its text here, since the tooltip and the accessible name are
    // taken from it.
    button.setToolTip(button.text());
    button.setAccessibleName(button.text());
}

// The lanes the editor has rows for: not animated, with a value it can show.
bool editable(const QVLane& lane) {
    return !lane.enabled && lane.valueType != kQVValueTypeCode && lane.valueType != kQVValueTypeGradient &&
           !lane.oscEditedOnly;
}

// Tests the first component of the controlling lane. A missing controller or one without a value
// counts as a match, so the dependent lane stays reachable. With a mask, one shared bit is enough:
// value 6 and mask 2 match, since 6 & 2 is 2. If no bit is shared, the listed values are still
// tried, within 1e-6 to absorb rounding; an empty list then matches nothing.
bool matchesCondition(const QVTimeline& timeline, const std::string& key, const std::vector<double>& values,
                      std::int64_t mask, double fraction) {
    const QVLane* controller = timeline.laneWithKey(key);
    if (controller == nullptr) return true;
    const std::vector<double> value = QVLaneDisplayValueAtFraction(*controller, fraction);
    if (value.empty()) return true;
    if (mask != 0 && (static_cast<std::int64_t>(std::llround(value[0])) & mask) != 0) return true;
    return std::any_of(values.begin(), values.end(), [&](double wanted) { return std::fabs(wanted - value[0]) < 1e-6; });
}

// Components are read as red, green, blue, alpha and clamped to 0..1; a missing one counts as 1.
// So {0.5, 2, -1} becomes red 0.5, green 1, blue 0 and opaque, and an empty list becomes opaque
// white.
QColor colorOf(const std::vector<double>& values) {
    const auto at = [&](std::size_t i, double fallback) {
        return std::clamp(i < values.size() ? values[i] : fallback, 0.0, 1.0);
    };
    return QColor::fromRgbF(static_cast<float>(at(0, 1)), static_cast<float>(at(1, 1)), static_cast<float>(at(2, 1)),
                            static_cast<float>(at(3, 1)));
}

void paintSwatch(QToolButton* swatch, const QColor& color) {
    // The HexArgb form carries the alpha into the style sheet, so a translucent colour shows as
    // such.
    swatch->setStyleSheet(QString("QToolButton { background: %1; border: 1px solid %2; border-radius: 4px; }")
                              .arg(color.name(QColor::HexArgb), Palette::white(0.3).name(QColor::HexArgb)));
}

// Empties the layout but leaves the layout itself in use. Deleting a layout item does not delete
// its widget, so widgets are handled separately. They are hidden and unparented at once, so that
// searches among the children no longer find old rows or pills, while their deletion waits for the
// event loop.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

}  // namespace

// The main condition is tried first and the alternative one only when it fails. The alternative
// has no mask, so 0 is passed and its listed values alone decide.
bool QVStaticValuesEditor::laneConditionHolds(const QVTimeline& timeline, const QVLane& lane, double fraction) {
    if (lane.visibleWhenKey.empty()) return true;
    if (matchesCondition(timeline, lane.visibleWhenKey, lane.visibleWhenValues, lane.visibleWhenBitMask, fraction)) {
        return true;
    }
    return !lane.visibleWhenOrKey.empty() &&
           matchesCondition(timeline, lane.visibleWhenOrKey, lane.visibleWhenOrValues, 0, fraction);
}

QVStaticValuesEditor::QVStaticValuesEditor(QVTimelineLanesModel& model, std::function<bool(const QVLane&)> laneFilter,
                                           std::string category, QWidget* parent)
    : QWidget(parent), model_(model), laneFilter_(std::move(laneFilter)), category_(std::move(category)) {
    setObjectName("QVStaticValuesEditor");
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->setSpacing(8);
    title_ = new QLabel(tr("Values"), this);
    title_->setFont(Palette::systemFont(Palette::kSystemFontSize, QFont::DemiBold));
    layout->addWidget(title_);
    pills_ = new QWidget(this);
    pills_->setObjectName("QVStaticCategoryPills");
    // The layout attaches itself to pills_, which owns it from then on. It wraps its items, so the
    // height of the pills depends on the width they get.
    new FlowLayout(2, 2, pills_, FlowLines::Alignment::leading);
    pills_->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pills_);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The rows take the width of the viewport, so no horizontal scroll bar is needed.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rows_ = new QWidget(scroll_);
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(6);
    scroll_->setWidget(rows_);
    layout->addWidget(scroll_, 1);
    // Has to come last, since it fills the pills and the rows layout created above and measures
    // the title.
    rebuild();
}

void QVStaticValuesEditor::setAccessory(QWidget* accessory, int height) {
    // Deleting the old accessory also takes it out of the layout, so the new one can go in at
    // index 1 without leaving a gap. Deleting null does nothing.
    delete accessory_;
    accessory_ = accessory;
    if (accessory_ == nullptr) {
        fitHeight();
        return;
    }
    accessory_->setParent(this);
    // The fixed height also sets the minimum height, which fitHeight() reads back. A negative
    // height is taken as 0.
    accessory_->setFixedHeight(std::max(height, 0));
    // Under the title, above the category pills.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, accessory_);
    accessory_->show();
    fitHeight();
}

// Returns indices in timeline order. A null filter accepts all lanes. The fraction matters only
// for the visibility conditions, because a controlling lane may itself be animated and hold a
// different value at another time.
std::vector<std::size_t> QVStaticValuesEditor::lanesListed(const QVTimeline& timeline,
                                                           const std::function<bool(const QVLane&)>& filter,
                                                           double fraction) {
    std::vector<std::size_t> lanes;
    for (std::size_t i = 0; i < timeline.lanes.size(); ++i) {
        const QVLane& lane = timeline.lanes[i];
        if (editable(lane) && (!filter || filter(lane)) && laneConditionHolds(timeline, lane, fraction)) {
            lanes.push_back(i);
        }
    }
    return lanes;
}

// Uses the playhead position, so moving the playhead can change the result without any edit;
// refresh() picks that up.
std::vector<std::size_t> QVStaticValuesEditor::editableLanes() const {
    return lanesListed(model_.timeline(), laneFilter_, model_.playheadFraction());
}

void QVStaticValuesEditor::setChoiceIconProvider(ChoiceIconProvider provider) {
    choiceIcons_ = std::move(provider);
    rebuild();
}

void QVStaticValuesEditor::setSpotlightLabel(std::string label) {
    // An unchanged label returns early, because a rebuild replaces the fields and would take the
    // focus from one being typed in.
    if (label == spotlightLabel_) return;
    spotlightLabel_ = std::move(label);
    rebuild();
}

// Throws all pills and rows away and makes them anew from the model. The order matters: the
// categories settle which category is selected, that settles which lanes show, and the recorded
// state and the height are taken from the finished rows.
void QVStaticValuesEditor::rebuild() {
    // While this is set writeValues() ignores edits, so a signal from a widget being torn down or
    // set up cannot write into the model.
    rebuilding_ = true;
    const QVTimeline& timeline = model_.timeline();
    const std::vector<std::size_t> lanes = editableLanes();
    categories_.clear();
    for (std::size_t index : lanes) {
        const std::string& category = timeline.lanes[index].categoryKey;
        // Keeps the order of first appearance: lanes in categories a, b, a give the list a, b.
        if (std::find(categories_.begin(), categories_.end(), category) == categories_.end()) {
            categories_.push_back(category);
        }
    }
    // The selected category may have lost its last lane, for example when that lane was animated.
    // The first category left takes its place, or the empty string when none is left.
    if (std::find(categories_.begin(), categories_.end(), category_) == categories_.end()) {
        category_ = categories_.empty() ? std::string() : categories_.front();
    }

    // Old widgets may be the sender of the edit that led here: they go once it returned.
    clearLayout(pills_->layout());
    clearLayout(rowsLayout_);
    // A single category leaves nothing to pick. fitHeight() tests the same condition, so the two
    // must change together.
    pills_->setVisible(categories_.size() > 1);
    if (categories_.size() > 1) {
        for (const std::string& category : categories_) {
            QToolButton* button = QVMakePillButton(category.empty() ? tr("Other") : QString::fromStdString(category), pills_);
            button->setObjectName("QVStaticCategoryPill");
            button->setProperty("category", QString::fromStdString(category));
            // The section's symbol, when its lanes name one that can be drawn.
            const auto symbolled = std::find_if(lanes.begin(), lanes.end(), [&](std::size_t index) {
                const QVLane& lane = timeline.lanes[index];
                return lane.categoryKey == category && !lane.categorySymbol.empty();
            });
            if (symbolled != lanes.end()) {
                const std::string& symbol = timeline.lanes[*symbolled].categorySymbol;
                if (Symbols::has(symbol)) {
                    button->setIcon(Symbols::icon(symbol, Palette::secondary(), Palette::kCaptionFontSize));
                    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
                    button->setProperty("symbol", QString::fromStdString(symbol));
                }
            }
            button->setChecked(category == category_);
            // The clicked signal comes from the user and not from setChecked(), so building the
            // pills selects nothing. selectCategory() drops this very button, but its deletion is
            // deferred, so the captured category is still valid for the callback.
            connect(button, &QToolButton::clicked, this, [this, category] {
                selectCategory(category);
                if (onCategorySelected) onCategorySelected(category);
            });
            pills_->layout()->addWidget(button);
            button->show();
        }
    }
    // Filled here before shownState() runs below, since that walks these indices.
    shownLanes_.clear();
    for (std::size_t index : lanes) {
        if (timeline.lanes[index].categoryKey != category_) continue;
        shownLanes_.push_back(index);
        QWidget* row = makeRow(index);
        rowsLayout_->addWidget(row);
        // Shown at once (a layout shows widgets added to a shown editor only later), so the height
        // below counts them when the editor is rebuilt while open.
        row->show();
    }
    if (shownLanes_.empty()) {
        auto* empty = new QLabel(tr("Every value is animated."), rows_);
        empty->setStyleSheet(QString("color: %1").arg(Palette::secondary().name(QColor::HexArgb)));
        rowsLayout_->addWidget(empty);
        empty->show();
    }
    // The stretch takes spare height so the rows stay together at the top. clearLayout() removes
    // it with the rows at the next rebuild.
    rowsLayout_->addStretch(1);
    // Lanes of all categories are recorded, not just those shown, so refresh() also notices a
    // change that affects the category pills.
    editableLanes_ = lanes;
    shownState_ = shownState();
    rows_->adjustSize();
    fitHeight();
    rebuilding_ = false;
}

void QVStaticValuesEditor::fitHeight() {
    // What stands above the rows, each part with the gap under it, as the layout places them: a
    // height short of it would squeeze the parts onto one another.
    const QMargins margins = layout()->contentsMargins();
    const int gap = layout()->spacing();
    int above = margins.top() + margins.bottom() + title_->sizeHint().height() + gap;
    if (accessory_) above += accessory_->minimumHeight() + gap;
    // The pills wrap, so their height is asked for at the real inner width: 360 less the side
    // margins of 12 each, which is 336.
    if (categories_.size() > 1) above += pills_->heightForWidth(kWidth - margins.left() - margins.right()) + gap;
    // The limit applies to the rows alone; beyond it they scroll. With a title 16 high and neither
    // accessory nor pills, above is 10 + 12 + 16 + 8 = 46, so rows 500 high give an editor of 420
    // + 46 = 466.
    setFixedHeight(std::min(rows_->sizeHint().height(), kMaximumRowsHeight) + above);
}

void QVStaticValuesEditor::refresh() {
    // The lane lists must be compared first. shownState() indexes the timeline with the recorded
    // lanes, and only an equal list proves that those indices still exist; the short circuit skips
    // the second test otherwise.
    if (editableLanes() == editableLanes_ && shownState() == shownState_) return;
    rebuild();
}

// Pairs each shown lane's values with its lock flag. The lock is included because it changes the
// label's colour and disables the editor, so a change of lock alone needs new rows.
std::vector<std::pair<std::vector<double>, bool>> QVStaticValuesEditor::shownState() const {
    std::vector<std::pair<std::vector<double>, bool>> state;
    for (std::size_t index : shownLanes_) {
        const QVLane& lane = model_.timeline().lanes[index];
        state.emplace_back(constantValues(lane), lane.locked);
    }
    return state;
}

void QVStaticValuesEditor::selectCategory(const std::string& category) {
    // The copy is made before the rebuild, which clears categories_; the argument may refer to a
    // string in that list.
    category_ = category;
    rebuild();
}

// Lays out the label, the editor and, for some lanes, the Animate button. The lane reference
// serves only while the row is built; the handlers keep the index or a copy of the key.
QWidget* QVStaticValuesEditor::makeRow(std::size_t laneIndex) {
    const QVLane& lane = model_.timeline().lanes[laneIndex];
    auto* row = new QWidget(rows_);
    row->setObjectName("QVStaticValueRow");
    // Holds the lane's own label, which rowForLabel() compares. The visible text may differ, as it
    // falls back to the key when the label is empty.
    row->setProperty("laneLabel", QString::fromStdString(lane.label));
    // The test for an empty spotlight label keeps lanes without a label from being highlighted by
    // default.
    if (!spotlightLabel_.empty() && lane.label == spotlightLabel_) {
        row->setProperty("spotlight", true);
        row->setAttribute(Qt::WA_StyledBackground, true);
        QColor tint = Palette::accent();
        tint.setAlphaF(0.22);
        // The selector names the row, so the tint does not spread to the widgets inside it.
        row->setStyleSheet(QString("#QVStaticValueRow { background: %1; border-radius: 5px; }").arg(tint.name(QColor::HexArgb)));
    }
    auto* layout = new QHBoxLayout(row);
    // A highlighted row gets 4 pixels at the sides and 2 above and below, so its background
    // extends past the content; other rows get none.
    const int inset = row->property("spotlight").toBool() ? 4 : 0;
    layout->setContentsMargins(inset, inset / 2, inset, inset / 2);
    layout->setSpacing(6);
    auto* label = new QLabel(QString::fromStdString(lane.label.empty() ? lane.key : lane.label), row);
    label->setFixedWidth(kLabelWidth);
    label->setWordWrap(true);
    label->setStyleSheet(QString("color: %1").arg((lane.locked ? Palette::tertiary() : Palette::secondary()).name(QColor::HexArgb)));
    layout->addWidget(label, 0, Qt::AlignTop);
    layout->addWidget(makeEditor(laneIndex, row), 1);
    // Toggles and choices get no Animate button here, even when the lane is animatable.
    if (lane.animatable && !lane.isToggle && !isChoice(lane)) {
        auto* animate = new QToolButton(row);
        animate->setObjectName("QVStaticAnimateButton");
        animate->setIcon(Symbols::icon("plus", palette().color(QPalette::WindowText), 11));
        animate->setToolTip(tr("Animate"));
        animate->setAutoRaise(true);
        animate->setEnabled(!lane.locked);
        const std::string key = lane.key;
        connect(animate, &QToolButton::clicked, this, [this, laneIndex, key] {
            // A refused opt-in leaves everything as it was. Otherwise the owner is told by key,
            // and the rebuild then drops the row, since an enabled lane is not listed.
            if (!model_.optInLane(laneIndex)) return;
            if (onLaneOptedIn) onLaneOptedIn(key);
            rebuild();
        });
        layout->addWidget(animate, 0, Qt::AlignTop);
    }
    return row;
}

// The first matching kind wins: toggle, drop-down, pills, colour, then number fields. A colour
// lane with choice labels therefore gets pills. Initial values are set before the signals are
// connected, so showing a value does not write it back.
QWidget* QVStaticValuesEditor::makeEditor(std::size_t laneIndex, QWidget* row) {
    const QVLane& lane = model_.timeline().lanes[laneIndex];
    const std::vector<double> held = constantValues(lane);
    const double first = held.empty() ? 0.0 : held[0];
    auto* editor = new QWidget(row);
    // Disabling the container disables the widgets inside it, so a locked lane needs no further
    // checks below.
    editor->setEnabled(!lane.locked);

    if (lane.isToggle) {
        auto* layout = new QHBoxLayout(editor);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* box = new QCheckBox(editor);
        // The number is split at 0.5: a held 0.5 shows as checked and 0.49 as unchecked. Writing
        // gives exactly 1 or 0.
        box->setChecked(first >= 0.5);
        connect(box, &QCheckBox::toggled, this, [this, laneIndex](bool on) { writeValues(laneIndex, {on ? 1.0 : 0.0}); });
        layout->addWidget(box);
        layout->addStretch(1);
        return editor;
    }

    // A combo box holds one selection, so a multiple-choice lane falls through to the pills even
    // when it asks for a drop-down.
    if (isChoice(lane) && lane.isDropDown && !lane.multipleChoice) {
        auto* layout = new QHBoxLayout(editor);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* menu = new QComboBox(editor);
        menu->setObjectName("QVStaticChoiceMenu");
        for (std::size_t index = 0; index < lane.choiceLabels.size(); ++index) {
            // A choice without a value of its own uses its index: with three labels and the values
            // 10 and 20, the third choice writes 2.
            const double value = index < lane.choiceValues.size() ? lane.choiceValues[index] : static_cast<double>(index);
            menu->addItem(QString::fromStdString(lane.choiceLabels[index]), value);
            // When no choice matches the held value, the box stays on its first item, which it
            // selects by itself.
            if (std::fabs(value - first) < 1e-6) menu->setCurrentIndex(int(index));
        }
        // The activated signal is sent for a pick by the user, not when the index is set from
        // code.
        connect(menu, &QComboBox::activated, this, [this, laneIndex, menu, key = lane.key](int index) {
            writeValues(laneIndex, {menu->itemData(index).toDouble()});
            if (onChoiceSelected) onChoiceSelected(key, std::size_t(index));
        });
        layout->addWidget(menu);
        layout->addStretch(1);
        return editor;
    }

    if (isChoice(lane)) {
        auto* layout = new FlowLayout(2, 2, editor, FlowLines::Alignment::leading);
        layout->setContentsMargins(0, 0, 0, 0);
        // Reads the lane by reference, so it must not be captured by a click handler, which runs
        // later; the handlers get the computed value instead.
        const auto valueOf = [&lane](std::size_t index) {
            return index < lane.choiceValues.size() ? lane.choiceValues[index] : static_cast<double>(index);
        };
        // For multiple choice the value is a bit set with one bit per choice index: a held 5 is
        // binary 101, so pills 0 and 2 are checked.
        const auto mask = static_cast<std::int64_t>(std::llround(first));
        for (std::size_t index = 0; index < lane.choiceLabels.size(); ++index) {
            QToolButton* button = QVMakePillButton(QString::fromStdString(lane.choiceLabels[index]), editor);
            button->setObjectName("QVStaticChoicePill");
            if (choiceIcons_ && index < lane.choiceIcons.size() && !lane.choiceIcons[index].empty()) {
                const QImage picture = choiceIcons_(lane.choiceIcons[index]);
                if (!picture.isNull()) showChoicePicture(*button, picture);
            }
            button->setProperty("choiceIndex", static_cast<qulonglong>(index));
            button->setChecked(lane.multipleChoice ? (mask & (std::int64_t{1} << index)) != 0
                                                   : std::fabs(valueOf(index) - first) < 1e-6);
            const double value = valueOf(index);
            const bool multiple = lane.multipleChoice;
            const std::string key = lane.key;
            connect(button, &QToolButton::clicked, this, [this, laneIndex, value, multiple, editor, key, index] {
                if (!multiple) {
                    writeValues(laneIndex, {value});
                } else {
                    // The whole set is collected from the checked pills, and the clicked one has
                    // already changed its state by now. Pills 0 and 2 checked give 1 | 4 = 5. The
                    // search covers all tool buttons in the editor, so one that is not a choice
                    // must not be added there.
                    std::int64_t bits = 0;
                    for (QToolButton* other : editor->findChildren<QToolButton*>()) {
                        if (other->isChecked()) bits |= std::int64_t{1} << other->property("choiceIndex").toULongLong();
                    }
                    writeValues(laneIndex, {static_cast<double>(bits)});
                }
                if (onChoiceSelected) onChoiceSelected(key, index);
            });
            layout->addWidget(button);
        }
        return editor;
    }

    if (isColor(lane)) {
        auto* layout = new QHBoxLayout(editor);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* swatch = new QToolButton(editor);
        swatch->setObjectName("QVStaticColorSwatch");
        swatch->setFixedSize(44, 20);
        paintSwatch(swatch, colorOf(held));
        connect(swatch, &QToolButton::clicked, this, [this, laneIndex, swatch] {
            // The lane is read again at the click, since its colour may have changed since the row
            // was built.
            const QVLane& current = model_.timeline().lanes[laneIndex];
            auto* dialog = new QColorDialog(colorOf(constantValues(current)), swatch);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setOption(QColorDialog::ShowAlphaChannel);
            // The swatch can be replaced by a rebuild while the dialog still sends colours, so it
            // is held weakly and checked before painting.
            QPointer<QToolButton> weakSwatch(swatch);
            connect(dialog, &QColorDialog::currentColorChanged, this, [this, laneIndex, weakSwatch](const QColor& color) {
                if (!weakSwatch.isNull()) paintSwatch(weakSwatch, color);
                // Each change in the dialog is written at once, in the red, green, blue, alpha
                // order that colorOf() reads.
                writeValues(laneIndex, {color.redF(), color.greenF(), color.blueF(), color.alphaF()});
            });
            dialog->open();
        });
        layout->addWidget(swatch);
        layout->addStretch(1);
        return editor;
    }

    auto* layout = new QHBoxLayout(editor);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    const std::size_t count = componentCount(lane);
    // The write handler is copied into each connection below, and the copies share this one list.
    // The list does not own the fields; the editor widget does.
    auto fields = std::make_shared<std::vector<QDoubleSpinBox*>>();
    for (std::size_t c = 0; c < count; ++c) {
        if (count > 1) {
            auto* name = new QLabel(QVLaneComponentName(lane, c, count), editor);
            name->setFont(Palette::systemFont(Palette::kCaptionFontSize));
            layout->addWidget(name);
        }
        auto* field = QVMakeLaneValueField(lane, c, c < held.size() ? held[c] : 0.0, editor);
        field->setFixedWidth(count > 1 ? 62 : 72);
        fields->push_back(field);
        layout->addWidget(field);
    }
    // A null result means that this lane gets no slider. Otherwise it goes in front of the field
    // and takes the spare width.
    if (auto* slider = QVLaneValueSlider::makeForField(lane, count, *fields->front(), model_, editor)) {
        layout->insertWidget(0, slider, 1);
    }
    // The model takes the complete list of components, so one changed field sends them all: with
    // 1, 2, 3 held, setting the second to 5 writes 1, 5, 3.
    const auto write = [this, laneIndex, fields] {
        std::vector<double> values;
        for (QDoubleSpinBox* field : *fields) values.push_back(field->value());
        writeValues(laneIndex, std::move(values));
    };
    // Connected after all fields exist, so a write cannot send a list that is too short.
    for (QDoubleSpinBox* field : *fields) connect(field, &QDoubleSpinBox::valueChanged, this, write);
    return editor;
}

// The one path by which the row editors change a constant value. The lanes are listed before and
// after the write to find out whether the new value shows or hides others.
void QVStaticValuesEditor::writeValues(std::size_t laneIndex, std::vector<double> values) {
    if (rebuilding_) return;
    const std::vector<std::size_t> before = editableLanes();
    if (!model_.setConstantValues(laneIndex, std::move(values))) return;
    // Records the editor's own edit as already shown, so a later refresh() finds no difference and
    // the field being typed in keeps its focus.
    shownState_ = shownState();
    // A value that decides which other lanes show (a mode, an on/off switch) changes the rows.
    if (editableLanes() != before) {
        // Queued so that the widget whose signal led here finishes its handler first. With this
        // editor as the context, the call is dropped if the editor is destroyed before it runs.
        QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
    }
}

// Searches the lanes of the selected category only and returns the first match when labels repeat.
// The pointer leads into the model's timeline, so use it before the timeline changes.
const QVLane* QVStaticValuesEditor::laneWithLabel(const std::string& label) const {
    for (std::size_t index : shownLanes_) {
        const QVLane& lane = model_.timeline().lanes[index];
        if (lane.label == label) return &lane;
    }
    return nullptr;
}

QWidget* QVStaticValuesEditor::rowForLabel(const std::string& label) const {
    // The lane must still carry this label in the model; a row left from before a relabelling is
    // not returned.
    if (laneWithLabel(label) == nullptr) return nullptr;
    for (QWidget* row : rows_->findChildren<QWidget*>("QVStaticValueRow", Qt::FindDirectChildrenOnly)) {
        if (row->property("laneLabel").toString().toStdString() == label) return row;
    }
    return nullptr;
}

// Null also when the row shows but its lane has no slider.
QVLaneValueSlider* QVStaticValuesEditor::sliderForLabel(const std::string& label) const {
    QWidget* row = rowForLabel(label);
    return row ? row->findChild<QVLaneValueSlider*>("QVLaneValueSlider") : nullptr;
}

// With fewer than two categories there are no pills, so this gives null even for the selected
// category.
QAbstractButton* QVStaticValuesEditor::categoryPill(const std::string& category) const {
    for (QToolButton* button : pills_->findChildren<QToolButton*>("QVStaticCategoryPill")) {
        if (button->property("category").toString().toStdString() == category) return button;
    }
    return nullptr;
}

// The index counts the lane's choices and is matched through the property set in makeEditor(). A
// drop-down lane has no pills and gives null.
QAbstractButton* QVStaticValuesEditor::choicePill(const std::string& label, std::size_t index) const {
    QWidget* row = rowForLabel(label);
    if (row == nullptr) return nullptr;
    for (QToolButton* button : row->findChildren<QToolButton*>("QVStaticChoicePill")) {
        if (button->property("choiceIndex").toULongLong() == index) return button;
    }
    return nullptr;
}

// Null as well for a row whose lane is a toggle, a choice or not animatable.
QAbstractButton* QVStaticValuesEditor::animateButton(const std::string& label) const {
    QWidget* row = rowForLabel(label);
    return row ? row->findChild<QToolButton*>("QVStaticAnimateButton") : nullptr;
}

void QVStaticValuesEditor::scrollRowIntoView(const std::string& label) {
    if (QWidget* row = rowForLabel(label)) scroll_->ensureWidgetVisible(row);
}

}  // namespace vantrel

/*
 * Builds a column of labelled parameter rows for one template and replaces it when that template's
 * parameter list changes. The constructor subscribes to the store's settings and builds once;
 * rebuild() compares the stored list with the one it last built from, and on a difference swaps
 * the whole view for either a centred note or a scrolling list. makeControls() fills the
 * right-hand side of each row according to the row's layout. The controls read and write through
 * the shared store reference, so the store must outlive the panel.
 */
#include "Vantrel_Quen_FCP/Views/Templates/SubtitleStylePanel.hpp"

#include "Platform/UI/ObserveValue.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/ScrollShadowView.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/FontFieldControl.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/OneLineLabel.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/ParamControl.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vantrel {

namespace {

using Layout = TemplateParameterRules::SubtitleRow::Layout;

// The size field is fixed and the font field takes the rest: in a control column 200 wide, 200 -
// 52 - 4 of spacing leaves 144 for the font.
constexpr int kSizeFieldWidth = 52;

}  // namespace

SubtitleStylePanel::SubtitleStylePanel(TemplatePublishedParamsStore& store, std::string templateID, int controlsWidth,
                                       QWidget* parent)
    : QWidget(parent), store_(store), templateID_(std::move(templateID)), controlsWidth_(controlsWidth) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(6);
    // The observer is told of changes to the settings of every template; the comparison in
    // rebuild() filters out those that leave this template's list as it was.
    observeValue(this, store_.settings, [this](const auto&) { rebuild(); });
    rebuild();
}

// Swaps the shown view for one matching the stored parameters. A template without stored settings
// counts as one with an empty list, so both cases end in the note.
void SubtitleStylePanel::rebuild() {
    const auto settings = store_.settingsFor(templateID_);
    const auto params = settings ? settings->allParams : std::vector<PublishedParameter>{};
    // builtFrom_ starts without a value, which differs even from an empty list, so the first call
    // gets past this check and builds the note or the rows.
    if (builtFrom_ == params) {
        return;
    }
    builtFrom_ = params;
    // These are plain pointers into the view about to be discarded, so they are cleared before it
    // goes; the accessors then have nothing stale to return.
    rows_.clear();
    note_ = nullptr;
    scroll_ = nullptr;
    // The old view is hidden at once but deleted from the event loop, because the settings change
    // that led here may have come from one of its own controls, whose handler is still running.
    if (shown_ != nullptr) {
        column_->removeWidget(shown_);
        shown_->hide();
        shown_->deleteLater();
    }

    if (params.empty()) {
        // The note in the middle of the space offered.
        auto* centred = new QWidget;
        auto* stack = new QVBoxLayout(centred);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->addStretch(1);
        auto* note = makeTextLabel(tr("No options to customise"), Palette::systemFont(9),
                                   Palette::withOpacity(Palette::secondary(), 0.6), centred);
        note->setAlignment(Qt::AlignCenter);
        stack->addWidget(note);
        stack->addStretch(1);
        note_ = note;
        shown_ = centred;
        column_->addWidget(centred, 1);
        return;
    }

    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 2, 0, 2);
    rows->setSpacing(8);
    for (const auto& shown : TemplateParameterRules::shownSubtitleRows(params)) {
        auto* line = new QWidget;
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        // A fixed label, or the parameter's own name; both are looked up for a translation.
        const std::string& key = shown.row.label ? *shown.row.label : shown.params.front().name;
        // The label's text is a key looked up at run time, so the translations for this context
        // have to contain the fixed labels and parameter names themselves.
        auto* label = new OneLineLabel(QCoreApplication::translate("SubtitleStylePanel", key.c_str()),
                                       Palette::systemFont(10), Palette::primary(), line);
        // Ignored drops the text's own width from the layout, so a long parameter name gets the
        // space that is left instead of widening the panel.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        layout->addWidget(label, 1);
        layout->addSpacing(6);
        QWidget* controls = makeControls(shown);
        // The same width in each row makes the control columns line up whatever layout a row uses.
        controls->setFixedWidth(controlsWidth_);
        layout->addWidget(controls);
        rows_.push_back({label, controls});
        rows->addWidget(line);
    }
    // Takes up spare height, so a few rows stay together at the top instead of spreading out.
    rows->addStretch(1);
    auto* scroll = new ScrollShadowView(content, 20, 2);
    scroll_ = scroll;
    shown_ = scroll;
    column_->addWidget(scroll, 1);
}

// Returns the control column of one row, which the caller sizes and places. The single layout
// needs one parameter; the others index two without checking, in the order they are shown: font
// before size, X before Y.
QWidget* SubtitleStylePanel::makeControls(const TemplateParameterRules::ShownSubtitleRow& shown) {
    auto* column = new QWidget;
    auto* layout = new QHBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    const auto& params = shown.params;
    const auto control = [this](const PublishedParameter& param) {
        return new ParamControl(param, templateID_, store_);
    };
    switch (shown.row.layout) {
        case Layout::single:
            layout->addWidget(control(params[0]), 1);
            break;
        case Layout::pair:
            layout->addWidget(control(params[0]), 1);
            // Equal stretch factors split the column evenly: 200 wide less 4 of spacing gives 98
            // each, minimum sizes permitting.
            layout->addWidget(control(params[1]), 1);
            break;
        case Layout::fontAndSize: {
            layout->addWidget(new FontFieldControl(params[0], templateID_, store_, Popover::ArrowEdge::leading), 1);
            auto* size = control(params[1]);
            size->setFixedWidth(kSizeFieldWidth);
            layout->addWidget(size);
            break;
        }
        case Layout::size:
            layout->addWidget(control(params[0]), 1);
            layout->addWidget(
                makeTextLabel(QString::fromUtf8("\u00D7"), Palette::systemFont(11), Palette::secondary(), column));
            layout->addWidget(control(params[1]), 1);
            break;
        case Layout::position:
            for (std::size_t axis = 0; axis < 2; ++axis) {
                // The id is copied into the callbacks below because they run long after the
                // parameter list of this rebuild is gone.
                const std::string key = params[axis].id();
                auto* field = new ParamNumberField(
                    ParamNumberField::Digits::whole, [this, key] { return store_.value(key, templateID_).sliderValue; },
                    [this, key](double entered) {
                        store_.updateValue(key, templateID_, [entered](auto& value) { value.sliderValue = entered; });
                    });
                layout->addWidget(coordinateBox(axis == 0 ? "X" : "Y", field), 1);
                // A settings change that leaves the parameter list alone does not rebuild the
                // rows, so the field listens to the settings as well as the session values to keep
                // its number current.
                const auto refresh = [field](const auto&) { field->refresh(); };
                observeValue(field, store_.sessionValues, refresh);
                observeValue(field, store_.settings, refresh);
            }
            break;
    }
    return column;
}

}  // namespace vantrel

/*
 * Shows a parameter's font and lets the user change it, with the store as the single source of
 * truth. A pick in the list writes to the store and does not touch the box; the box is redrawn by
 * the observers on the store's session values and settings. The row class puts a fixed-width name
 * before the control.
 */
#include "Vantrel_Quen_FCP/Views/Templates/FontFieldControl.hpp"

#include "Platform/UI/ObserveValue.hpp"
#include "Platform/UI/Palette.hpp"
#include "Vantrel_Quen_FCP/SharedControlModels/FontFavorites.hpp"
#include "Vantrel_Quen_FCP/SharedControls/FontListPopover.hpp"
#include "Vantrel_Quen_FCP/SharedControls/FontNameBox.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/OneLineLabel.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/ParamControl.hpp"

#include <QHBoxLayout>

namespace vantrel {

FontFieldControl::FontFieldControl(PublishedParameter param, std::string templateID,
                                   TemplatePublishedParamsStore& store, Popover::ArrowEdge arrowEdge, QWidget* parent)
    : QWidget(parent),
      param_(std::move(param)),
      templateID_(std::move(templateID)),
      store_(store),
      arrowEdge_(arrowEdge),
      box_(new FontNameBox(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box_);
    box_->onClick = [this] { toggleList(); };
    box_->showFont(selectedFont());
    // The notified value is ignored and the font read afresh, so one handler serves both sources.
    const auto refresh = [this](const auto&) { box_->showFont(selectedFont()); };
    observeValue(this, store_.sessionValues, refresh);
    observeValue(this, store_.settings, refresh);
}

// The first one set wins: with no custom font and a default of "Arial" the result is "Arial", and
// with neither it is kFallbackFont. An empty string that is set still counts as set.
QString FontFieldControl::selectedFont() const {
    const auto value = store_.value(param_.id(), templateID_);
    return QString::fromStdString(value.customFont.value_or(param_.defaultFont.value_or(kFallbackFont)));
}

void FontFieldControl::toggleList() {
    // list_ is a QPointer and turns null when the popover is destroyed, however it was closed, so
    // the next click opens a new list.
    if (list_) {
        list_->close();
        return;
    }
    list_ = FontListPopover::present(
        box_, selectedFont(), FontFavorites::shared(),
        [this](const QString& postScriptName) {
            store_.updateValue(param_.id(), templateID_,
                               [&](auto& value) { value.customFont = postScriptName.toStdString(); });
        },
        arrowEdge_);
}

FontControlRow::FontControlRow(PublishedParameter param, std::string templateID, TemplatePublishedParamsStore& store,
                               bool compact, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* name = new OneLineLabel(QString::fromStdString(param.name), Palette::systemFont(compact ? 10 : 11),
                                  Palette::primary(), this);
    name->setFixedWidth(paramNameWidth(compact));
    layout->addWidget(name);
    // param is moved from here, so its name has to be read for the label before this line.
    control_ = new FontFieldControl(std::move(param), std::move(templateID), store,
                                    compact ? Popover::ArrowEdge::leading : Popover::ArrowEdge::top, this);
    layout->addWidget(control_, 1);
}

}  // namespace vantrel

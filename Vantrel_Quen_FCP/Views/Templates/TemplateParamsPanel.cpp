/*
 * Keeps one column in step with a template's stored settings: rebuild() asks
 * TemplateParameterRules for the rows to offer, compares them with what the present rows came
 * from, and replaces the content when they differ. It runs from the constructor, again when the
 * store's settings change, and again when another template is chosen. The rows are handed the
 * store and the template ID, so this panel takes no part in value edits.
 */
#include "Vantrel_Quen_FCP/Views/Templates/TemplateParamsPanel.hpp"

#include "Platform/UI/ObserveValue.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/ScrollShadowView.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplateParameterRules.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/FontFieldControl.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/ParamControl.hpp"

#include <QLabel>
#include <QVBoxLayout>

namespace vantrel {

TemplateParamsPanel::TemplateParamsPanel(std::string templateID, TemplatePublishedParamsStore& store, QWidget* parent)
    : QWidget(parent), templateID_(std::move(templateID)), store_(store) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(6);
    observeValue(this, store_.settings, [this](const auto&) { rebuild(); });
    rebuild();
}

void TemplateParamsPanel::setTemplateID(std::string templateID) {
    if (templateID == templateID_) {
        return;
    }
    templateID_ = std::move(templateID);
    // Forces new rows even when both templates offer equal parameters, because the old rows were
    // built with the former ID.
    built_ = false;
    rebuild();
}

void TemplateParamsPanel::rebuild() {
    const auto lists = TemplateParameterRules::panelRows(store_.settingsFor(templateID_));
    std::vector<PublishedParameter> wanted = lists.controls;
    wanted.insert(wanted.end(), lists.fonts.begin(), lists.fonts.end());
    // builtFrom_ starts empty, so without built_ a template that offers nothing would compare
    // equal at first and its note would not be made.
    if (built_ && wanted == builtFrom_) {
        return;
    }
    built_ = true;
    builtFrom_ = wanted;
    rows_.clear();
    note_ = nullptr;
    if (shown_ != nullptr) {
        column_->removeWidget(shown_);
        shown_->hide();
        // Deferred deletion lets a handler still running inside an old row finish first; hide()
        // takes the content off the screen meanwhile.
        shown_->deleteLater();
    }

    if (lists.empty()) {
        auto* note = makeWrappingTextLabel(tr("No options to customise"), Palette::systemFont(9),
                                           Palette::withOpacity(Palette::secondary(), 0.6), this);
        note->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        note->setTextInteractionFlags(Qt::NoTextInteraction);
        note_ = note;
        shown_ = note;
        column_->addWidget(note, 1, Qt::AlignTop);
        return;
    }
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 2, 0, 2);
    rows->setSpacing(8);
    for (const auto& param : lists.controls) {
        auto* row = new ParamControlRow(param, templateID_, store_, true);
        rows_.push_back(row);
        rows->addWidget(row);
    }
    for (const auto& param : lists.fonts) {
        auto* row = new FontControlRow(param, templateID_, store_, true);
        rows_.push_back(row);
        rows->addWidget(row);
    }
    rows->addStretch(1);
    auto* scroll = new ScrollShadowView(content, 20, 2);
    shown_ = scroll;
    column_->addWidget(scroll, 1);
}

}  // namespace vantrel

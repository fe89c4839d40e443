#pragma once

#include "Vantrel_Quen_FCP/CaptionData/PublishedParameter.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"

#include <QWidget>

#include <string>
#include <vector>

class QVBoxLayout;

namespace vantrel {

class ScrollShadowView;

// The picker's column of the chosen template's parameter values: a compact row for each parameter
// the template offers (value kinds first, then fonts, each in stored order) in a shadowed scroll
// view, or "No options to customise" when it offers none. The rows follow the template's stored
// settings as they change; the values go to the store's session values. Main thread.
class TemplateParamsPanel : public QWidget {
public:
    TemplateParamsPanel(std::string templateID, TemplatePublishedParamsStore& store, QWidget* parent = nullptr);

    void setTemplateID(std::string templateID);
    const std::string& templateID() const { return templateID_; }

    // The rows shown (ParamControlRow or FontControlRow), in order; empty with the note.
    std::vector<QWidget*> rows() const { return rows_; }
    QWidget* emptyNote() const { return note_; }

private:
    void rebuild();

    std::string templateID_;
    TemplatePublishedParamsStore& store_;
    QVBoxLayout* column_;
    QWidget* shown_ = nullptr;
    QWidget* note_ = nullptr;
    std::vector<QWidget*> rows_;
    // What the rows were built from, so unrelated changes keep them (and any entry being typed).
    std::vector<PublishedParameter> builtFrom_;
    bool built_ = false;
};

}  // namespace vantrel

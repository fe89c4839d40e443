#pragma once

#include "Vantrel_Quen_FCP/Templates/TemplateParameterRules.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"

#include <QWidget>

#include <string>
#include <vector>

class QVBoxLayout;

namespace vantrel {

// The style of the editing host's built-in Subtitle title: a labelled row for each of a fixed set
// of its parameters that the title really publishes (animation, font and size, colours, background
// size, position offset...), each row's controls in a column `controlsWidth` points wide, in a
// shadowed scroll view; "No options to customise" while the title's parameters are not known.
// The rows follow the stored settings; the values go to the store's session values. Main thread.
class SubtitleStylePanel : public QWidget {
public:
    SubtitleStylePanel(TemplatePublishedParamsStore& store, std::string templateID, int controlsWidth,
                       QWidget* parent = nullptr);

    struct Row {
        QWidget* label;
        QWidget* controls;  // the control column
    };
    const std::vector<Row>& rows() const { return rows_; }
    QWidget* emptyNote() const { return note_; }
    QWidget* scrollView() const { return scroll_; }

private:
    void rebuild();
    QWidget* makeControls(const TemplateParameterRules::ShownSubtitleRow& shown);

    TemplatePublishedParamsStore& store_;
    std::string templateID_;
    int controlsWidth_;
    QVBoxLayout* column_;
    QWidget* shown_ = nullptr;
    QWidget* note_ = nullptr;
    QWidget* scroll_ = nullptr;
    std::vector<Row> rows_;
    // What the rows were built from, so unrelated changes keep them (and any entry being typed).
    std::optional<std::vector<PublishedParameter>> builtFrom_;
};

}  // namespace vantrel

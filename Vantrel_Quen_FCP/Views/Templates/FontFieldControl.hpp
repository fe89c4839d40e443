#pragma once

#include "Platform/UI/Popover.hpp"
#include "Vantrel_Quen_FCP/CaptionData/PublishedParameter.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <string>

namespace vantrel {

class FontNameBox;

// The control of a font parameter: the chosen face's name, set in that face, in a box whose click
// opens the font list (its arrow on the given edge) and closes it again. The face is the custom
// font of the parameter's value, else the parameter's default, else Helvetica Neue; a face picked
// in the list is stored as the value's custom font, the other fields kept. Main thread.
class FontFieldControl : public QWidget {
public:
    FontFieldControl(PublishedParameter param, std::string templateID, TemplatePublishedParamsStore& store,
                     Popover::ArrowEdge arrowEdge, QWidget* parent = nullptr);

    // The PostScript name the control stands for now.
    QString selectedFont() const;
    FontNameBox* box() const { return box_; }
    // The open font list; nothing while closed.
    Popover* fontList() const { return list_; }
    Popover::ArrowEdge arrowEdge() const { return arrowEdge_; }

    static constexpr const char* kFallbackFont = "HelveticaNeue";

private:
    void toggleList();

    PublishedParameter param_;
    std::string templateID_;
    TemplatePublishedParamsStore& store_;
    Popover::ArrowEdge arrowEdge_;
    FontNameBox* box_;
    QPointer<Popover> list_;
};

// A font parameter's name (one line, 120 points wide at 11 points, or 96 at 10 in compact panels)
// and its font control, whose list opens below it, or beside it in compact panels.
class FontControlRow : public QWidget {
public:
    FontControlRow(PublishedParameter param, std::string templateID, TemplatePublishedParamsStore& store, bool compact,
                   QWidget* parent = nullptr);

    FontFieldControl* control() const { return control_; }

private:
    FontFieldControl* control_;
};

}  // namespace vantrel

#pragma once

#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"

#include <QAbstractButton>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

class QHBoxLayout;

namespace vantrel {

class ToolbarGroup;

// The row that replaces a clip selection in one click: "Main", "Compound", one button per role
// (when asked), "Select All" and "Deselect All" in one toolbar group, optionally after the
// "Overlaps" legend. The group is dimmed and takes no clicks while there are no clips. The choice
// goes out through `onSelect`; the owner keeps the selection. Main thread.
class ClipSelectionToolbar : public QWidget {
public:
    using Indices = std::set<std::int64_t>;

    ClipSelectionToolbar(bool showOverlapsLegend, bool showRoleFilters, QWidget* parent = nullptr);

    // The clips, and the indices the buttons may choose from (nothing: every clip). Rebuilds the row.
    void setClips(std::vector<FCPXMLParser::AudioClip> clips, std::optional<Indices> allowed = std::nullopt);
    std::function<void(const Indices&)> onSelect;

    // The buttons in row order, for tests and screenshots.
    std::vector<QAbstractButton*> buttons() const;
    QWidget* group() const;

private:
    void rebuild();

    bool showOverlapsLegend_;
    bool showRoleFilters_;
    std::vector<FCPXMLParser::AudioClip> clips_;
    std::optional<Indices> allowed_;
    QHBoxLayout* layout_;
    ToolbarGroup* group_ = nullptr;
};

}  // namespace vantrel

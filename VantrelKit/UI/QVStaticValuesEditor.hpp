#pragma once

#include <QImage>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "VantrelKit/QVTimelineLanesModel.hpp"
#include "VantrelKit/UI/QVLaneValueField.hpp"

class QAbstractButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace vantrel {

// The static-values popover's content: the values of the lanes that are not animated. Each such
// lane (not enabled, not a code lane, not one edited on the on-screen controls only, accepted by
// the filter, and whose visibility condition holds) is a row with its label and an editor for its
// value: a check box for a toggle, pills for choices, a swatch for a colour, and a field per
// component, with a slider for a bounded one-component number. Rows are grouped by category; with
// more than one category a row of pills picks the one shown. An animatable lane has a button that
// opts it into the animated lanes. Every edit goes into the lanes model as one mutation. Main
// thread.
class QVStaticValuesEditor : public QWidget {
public:
    static constexpr int kWidth = 360;

    QVStaticValuesEditor(QVTimelineLanesModel& model, std::function<bool(const QVLane&)> laneFilter,
                         std::string category = {}, QWidget* parent = nullptr);

    // A plug-in's accessory shown above the rows at a fixed height (the lanes view's, so a layer
    // strip picks whose values show); the editor owns it. Null removes it.
    void setAccessory(QWidget* accessory, int height);
    QWidget* accessory() const { return accessory_; }

    // What a choice pill shows in place of its label: the picture its lane's choice icon names (a
    // template image, drawn in black on transparency and tinted here for the pill's state). A null
    // image, or no provider, keeps the label; a pill with a picture has its label as tooltip. The
    // rows are built again with it.
    using ChoiceIconProvider = std::function<QImage(const std::string& iconName)>;
    void setChoiceIconProvider(ChoiceIconProvider provider);

    // The row of the lane with this label stands out with an accent background (the owner points
    // the user at a value worth finding); empty spotlights none. The rows are built again.
    void setSpotlightLabel(std::string label);
    const std::string& spotlightLabel() const { return spotlightLabel_; }

    // Builds the rows again from the model's timeline.
    void rebuild();
    // After the timeline changed outside the editor: the rows are built again only when they would
    // show other lanes or other values, so a field being typed in keeps its focus.
    void refresh();

    // The categories of the lanes shown, in timeline order ("" for lanes without one).
    const std::vector<std::string>& categories() const { return categories_; }
    const std::string& selectedCategory() const { return category_; }
    // Shows the category's rows; an unknown category shows the first.
    void selectCategory(const std::string& category);
    // The lanes (indices into the model's timeline) whose rows show, in order.
    const std::vector<std::size_t>& shownLanes() const { return shownLanes_; }
    // The lanes of every category, in order.
    std::vector<std::size_t> editableLanes() const;
    // The lanes of the timeline the editor lists with this filter at the fraction.
    static std::vector<std::size_t> lanesListed(const QVTimeline& timeline,
                                                const std::function<bool(const QVLane&)>& filter, double fraction);

    // Widgets by lane label, for tests and guides; null when the row does not show.
    QWidget* rowForLabel(const std::string& label) const;
    QVLaneValueSlider* sliderForLabel(const std::string& label) const;
    QAbstractButton* categoryPill(const std::string& category) const;
    QAbstractButton* choicePill(const std::string& label, std::size_t index) const;
    QAbstractButton* animateButton(const std::string& label) const;
    // Scrolls the rows so the lane's row shows; nothing when it is not a row.
    void scrollRowIntoView(const std::string& label);

    // The user picked a category, a choice pill of a lane (by key; after the value was written),
    // or opted a lane into the animated lanes.
    std::function<void(const std::string& category)> onCategorySelected;
    std::function<void(const std::string& laneKey, std::size_t index)> onChoiceSelected;
    std::function<void(const std::string& laneKey)> onLaneOptedIn;

    // Whether the lane's visibility condition holds in the timeline at the fraction: it names no
    // controlling lane, the controlling lane is missing, or its first value is one of the listed
    // values (or shares a bit with the mask); the alternative condition may hold instead.
    static bool laneConditionHolds(const QVTimeline& timeline, const QVLane& lane, double fraction);

private:
    // The editor is as tall as its rows (up to a limit) and what stands above them.
    void fitHeight();
    QWidget* makeRow(std::size_t laneIndex);
    QWidget* makeEditor(std::size_t laneIndex, QWidget* row);
    void writeValues(std::size_t laneIndex, std::vector<double> values);
    const QVLane* laneWithLabel(const std::string& label) const;
    std::vector<std::pair<std::vector<double>, bool>> shownState() const;

    QVTimelineLanesModel& model_;
    std::function<bool(const QVLane&)> laneFilter_;
    std::string category_;
    std::vector<std::string> categories_;
    std::vector<std::size_t> shownLanes_;
    std::vector<std::size_t> editableLanes_;
    std::vector<std::pair<std::vector<double>, bool>> shownState_;
    ChoiceIconProvider choiceIcons_;
    std::string spotlightLabel_;
    QWidget* accessory_ = nullptr;
    QLabel* title_ = nullptr;
    QWidget* pills_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* rows_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    bool rebuilding_ = false;
};

}  // namespace vantrel

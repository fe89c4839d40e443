/*
 * Keeps two menus and a curve in step with the lanes view's graph model. When a graph timeline is
 * present, a change of the graph runs reload, which settles the layer title, refills the layer
 * menu and hands over to fillLaneMenu; that one chooses a lane and ends in plotLaneAt, which tells
 * the curve what to plot. A pick in either menu enters the same chain further down. The last
 * picked title, lane key and lane label outlive a refill, so the choice can be found again, and
 * filling_ keeps refills from being taken for picks.
 */
#include "VantrelKit/UI/QVTimelineGraphView.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "VantrelKit/UI/QVTimelineCurveView.hpp"
#include "VantrelKit/UI/QVTimelineLanesView.hpp"

namespace vantrel {

QVTimelineGraphView::QVTimelineGraphView(QVTimelineLanesView& lanes, QWidget* parent) : QWidget(parent), lanes_(lanes) {
    setObjectName("QVTimelineGraphView");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    menus_ = new QWidget(this);
    auto* row = new QHBoxLayout(menus_);
    row->setContentsMargins(8, 0, 8, 0);
    layerMenu_ = new QComboBox(menus_);
    layerMenu_->setObjectName("QVGraphLayerMenu");
    layerMenu_->setToolTip(tr("Layer"));
    laneMenu_ = new QComboBox(menus_);
    laneMenu_->setObjectName("QVGraphLaneMenu");
    laneMenu_->setToolTip(tr("Property"));
    row->addWidget(layerMenu_, 1);
    row->addWidget(laneMenu_, 1);
    column->addWidget(menus_);
    curve_ = new QVTimelineCurveView(lanes_.graphModel(), this);
    column->addWidget(curve_, 1);

    QObject::connect(layerMenu_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Clearing and refilling the menu changes its index too; without filling_ that would
        // overwrite pickedTitle_. Index -1 means no item is current, so there is no title to read.
        if (filling_ || index < 0)
            return;
        pickedTitle_ = layerMenu_->itemText(index).toStdString();
        fillLaneMenu();
    });
    QObject::connect(laneMenu_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (filling_)
            return;
        // The user's pick wins over the keypose last dragged.
        if (!curve_->isDragging())
            lanes_.graphModel().selectKeypose(std::nullopt);
        plotLaneAt(index);
    });
    lanes_.onGraphChanged = [this] { reload(); };
    reload();
}

void QVTimelineGraphView::reload() {
    curve_->setModel(lanes_.graphModel());
    menus_->setVisible(lanes_.hasGraphTimeline());
    if (!lanes_.hasGraphTimeline()) {
        curve_->update();
        return;
    }
    // A newly active layer brings its title forward.
    const auto& lanes = lanes_.graphModel().timeline().lanes;
    // Compared with the key last followed, so the title jumps only when the active layer changes;
    // a title the user picked survives reloads under the same active layer while it stays listed.
    if (lanes_.activeLayerKey() != followedLayerKey_) {
        followedLayerKey_ = lanes_.activeLayerKey();
        const auto own = std::find_if(lanes.begin(), lanes.end(), [&](const QVLane& lane) {
            return followedLayerKey_ && lanes_.layerKeyOf(lane) == *followedLayerKey_;
        });
        if (own != lanes.end())
            pickedTitle_ = own->layerLabel;
    }
    const auto& titles = lanes_.dropdownLayerTitles();
    if (std::find(titles.begin(), titles.end(), pickedTitle_) == titles.end()) {
        pickedTitle_ = titles.empty() ? std::string() : titles.front();
    }
    filling_ = true;
    layerMenu_->clear();
    for (const std::string& title : titles)
        layerMenu_->addItem(QString::fromStdString(title));
    layerMenu_->setCurrentIndex(layerMenu_->findText(QString::fromStdString(pickedTitle_)));
    layerMenu_->setEnabled(!titles.empty());
    filling_ = false;
    fillLaneMenu();
}

void QVTimelineGraphView::fillLaneMenu() {
    const auto& lanes = lanes_.graphModel().timeline().lanes;
    // An empty title while titles are on offer shows no lanes. With no titles at all the empty
    // title is still asked for, and whatever lanes it yields are listed.
    const std::vector<std::size_t> shown = pickedTitle_.empty() && !lanes_.dropdownLayerTitles().empty()
                                               ? std::vector<std::size_t>{}
                                               : lanes_.graphLanesForLayerTitle(pickedTitle_);
    // Layers sharing a title tell their lanes apart by number.
    std::vector<std::string> layerKeys;
    for (std::size_t lane : shown) {
        const std::string key = lanes_.layerKeyOf(lanes[lane]);
        if (std::find(layerKeys.begin(), layerKeys.end(), key) == layerKeys.end())
            layerKeys.push_back(key);
    }
    int picked = -1;
    int sameLabel = -1;
    filling_ = true;
    laneMenu_->clear();
    for (std::size_t lane : shown) {
        const QVLane& shownLane = lanes[lane];
        QString text = QString::fromStdString(shownLane.label.empty() ? shownLane.key : shownLane.label);
        // Numbers follow first appearance in shown: lanes of layers A, B, A get (1), (2), (1). A
        // single layer needs none.
        if (layerKeys.size() > 1) {
            const auto number =
                std::find(layerKeys.begin(), layerKeys.end(), lanes_.layerKeyOf(shownLane)) - layerKeys.begin() + 1;
            text += QStringLiteral(" (%1)").arg(number);
        }
        // The item carries the lane's index in the timeline, which differs from its menu index
        // once lanes of other layers are left out.
        laneMenu_->addItem(text, static_cast<qulonglong>(lane));
        const int index = laneMenu_->count() - 1;
        if (shownLane.key == pickedLaneKey_)
            picked = index;
        // The first lane with the picked label is the fallback, but one of the active layer
        // replaces it even when it comes later.
        const bool ofActiveLayer = followedLayerKey_ && lanes_.layerKeyOf(shownLane) == *followedLayerKey_;
        if (shownLane.label == pickedLaneLabel_ && (sameLabel < 0 || ofActiveLayer))
            sameLabel = index;
    }
    // Same key first, then same label, then the first lane. With picked -1 and sameLabel 2 the
    // index is 2; with both -1 it is 0, or -1 for an empty menu.
    const int index = picked >= 0 ? picked : sameLabel >= 0 ? sameLabel : (laneMenu_->count() > 0 ? 0 : -1);
    laneMenu_->setCurrentIndex(index);
    laneMenu_->setEnabled(laneMenu_->count() > 0);
    filling_ = false;
    // The index changes above were ignored under filling_, so the curve is brought up to date
    // here.
    plotLaneAt(index);
}

void QVTimelineGraphView::plotLaneAt(int menuIndex) {
    QVTimelineLanesModel& graph = lanes_.graphModel();
    // An empty menu clears the curve's lane but leaves the remembered key and label for the next
    // fill.
    if (menuIndex < 0 || menuIndex >= laneMenu_->count()) {
        curve_->setLane(std::nullopt);
        return;
    }
    const auto lane = static_cast<std::size_t>(laneMenu_->itemData(menuIndex).toULongLong());
    pickedLaneKey_ = graph.timeline().lanes[lane].key;
    pickedLaneLabel_ = graph.timeline().lanes[lane].label;
    // A keypose of another lane left selected would keep the graph on that lane.
    if (const auto selection = graph.selection(); selection && selection->lane != lane && !curve_->isDragging()) {
        graph.selectKeypose(std::nullopt);
    }
    curve_->setLane(lane);
}

}  // namespace vantrel

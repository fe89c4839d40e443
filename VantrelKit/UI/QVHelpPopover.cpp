/*
 * Each show() replaces the popover with a new one around a new panel, and ties that panel to the
 * content's refresh notification. close() only hides it: popover_ and refresh_ stay until the next
 * show() replaces them.
 */
#include "VantrelKit/UI/QVHelpPopover.hpp"

#include <QPointer>

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/UI/Popover.hpp"
#include "VantrelKit/UI/QVHelpPanel.hpp"

namespace vantrel {

QVHelpPanel* QVHelpPopover::show(QWidget& anchor, QVHelpPanelContent content) {
    auto* panel = new QVHelpPanel(QString::fromStdString(content.title), QString::fromStdString(content.icon),
                                  std::move(content.guides), std::move(content.sections));
    // Wrapped texts need the panel's height at its width, which the popover's own sizing misses.
    panel->setMinimumHeight(panel->heightForWidth(QVHelpPanel::kWidth));
    delete popover_;
    popover_ = new Popover(&owner_);
    popover_->setObjectName(objectName_);
    popover_->setContent(panel);
    // The callbacks hold the panel weakly, because a post or a queued block can arrive after it is
    // gone.
    QPointer<QVHelpPanel> weakPanel(panel);
    refresh_.reset();
    if (!content.refreshNotificationName.empty()) {
        auto& center = NotificationCenter::defaultCenter();
        refresh_ = NotificationObservation(
            center, center.addObserver(content.refreshNotificationName, nullptr, [weakPanel](const Notification&) {
                // Widgets belong to the main thread, so both the null check and the refresh wait
                // until they run there.
                DispatchQueue::main().async([weakPanel] {
                    if (!weakPanel.isNull())
                        weakPanel->refreshGuides();
                });
            }));
    }
    popover_->showAnchored(&anchor, Popover::ArrowEdge::top);
    return panel;
}

bool QVHelpPopover::isOpen() const { return popover_ != nullptr && popover_->isVisible(); }

void QVHelpPopover::close() {
    if (isOpen()) popover_->hide();
}

}  // namespace vantrel

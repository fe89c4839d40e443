#pragma once

#include <string>
#include <vector>

#include "Platform/Foundation/NotificationCenter.hpp"
#include "VantrelKit/QVHelpContent.hpp"

class QWidget;

namespace vantrel {

class Popover;
class QVHelpPanel;

// What a plug-in inspector's help button shows.
struct QVHelpPanelContent {
    std::string title;
    std::string icon;
    std::vector<QVHelpGuide> guides;
    std::vector<QVHelpSection> sections;
    std::string refreshNotificationName;  // asks the open panel which guides can start
};

// The help popover of an inspector: opens the panel for `content` under `anchor`, in place of the
// one shown before. While it is open, a post of the content's refresh notification (from any
// thread) has the panel ask again which guides can start. Main thread.
class QVHelpPopover {
public:
    QVHelpPopover(QWidget& owner, const char* objectName) : owner_(owner), objectName_(objectName) {}
    QVHelpPanel* show(QWidget& anchor, QVHelpPanelContent content);
    bool isOpen() const;
    void close();

private:
    QWidget& owner_;
    const char* objectName_;
    Popover* popover_ = nullptr;  // a child of the owner
    NotificationObservation refresh_;
};

}  // namespace vantrel

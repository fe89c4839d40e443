#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Lumeth/Plugin/Library/LumethCatalogEntry.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "VantrelKit/QVLane.hpp"

namespace vantrel {

class LumethBrowserController;
class LumethInspectorView;
class LumethLocalCatalog;
class QVCommunityClient;

// The inspector's side of the shader library: it owns the browser panel beside the values popover
// and answers its entries. Choosing an entry loads it into the selected rack entry (its sections
// into the code lane, the shader's defaults into that entry's value lanes, motion blur on when the
// shader asks for it), commits the timeline and has the code editor show the new sections;
// deleting and renaming go to the library; publishing asks for an author, sends the entry's files
// to the community catalogue and says how it went. The code editor's save requests become library
// entries (with the preview the mini viewer shows), and the code lane is stamped with the new
// entry's ID. Main thread.
class LumethInspectorLibrary {
public:
    LumethInspectorLibrary(LumethInspectorView& view, LumethLocalCatalog& catalog);
    ~LumethInspectorLibrary();
    LumethInspectorLibrary(const LumethInspectorLibrary&) = delete;
    LumethInspectorLibrary& operator=(const LumethInspectorLibrary&) = delete;

    LumethBrowserController& browserController() { return *browser_; }

    // Puts the entry into the selected rack entry; nothing without sections or without that entry's
    // code lane.
    void loadEntry(const LumethCatalogEntry& entry);
    void publishEntry(const LumethCatalogEntry& entry);
    // What the code editor's save request asks: saves the non-empty sections under `name` when the
    // Image section declares exactly one known template type (an alert otherwise), then stamps the
    // code lane and refreshes the browser. A request without a name is ignored.
    void saveRequested(const std::string& name, const std::vector<QVCodeTab>& sections);
    // Stamps the selected rack entry's code lane with a saved entry's ID, after copying the curve
    // defaults in use to that entry's scope; commits the timeline when the lane changed.
    void stampCodeSaveID(const std::string& saveID);

    // The publish dialog: the author to publish under (pre-filled with the entry's), or nothing
    // when the user cancels. A modal dialog by default.
    std::function<std::optional<std::string>(const LumethCatalogEntry& entry)> askPublishAuthor;
    // A modal message with its informative text.
    std::function<void(const std::string& message, const std::string& informative)> showAlert;
    // Where publishing goes: the "Shaders" catalogue of the configured community by default.
    std::function<std::shared_ptr<QVCommunityClient>()> clientFactory;

private:
    LumethInspectorView& view_;
    LumethLocalCatalog& catalog_;
    std::unique_ptr<LumethBrowserController> browser_;
    std::shared_ptr<LumethInspectorLibrary*> alive_;
    NotificationObservation saveRequests_;
};

}  // namespace vantrel

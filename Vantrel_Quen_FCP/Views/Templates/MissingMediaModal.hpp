#pragma once

#include "Vantrel_Quen_FCP/Templates/CustomTemplateInstaller.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/ModalContainer.hpp"

#include <functional>

class QAbstractButton;

namespace vantrel {

// "Incomplete Template": tells the user that a chosen template refers to media that were not
// included, lists the missing paths, and offers Cancel or "Import Without Image". Main thread.
class MissingMediaModal : public ModalContainer {
public:
    MissingMediaModal(MissingMediaInfo info, std::function<void()> onImportWithoutImage,
                      std::function<void()> onDismiss, QWidget* parent = nullptr);

    QAbstractButton* cancelButton() const { return cancel_; }
    QAbstractButton* importButton() const { return import_; }
    // The list box; nothing when no path is listed.
    QWidget* missingList() const { return list_; }

private:
    QAbstractButton* cancel_;
    QAbstractButton* import_;
    QWidget* list_ = nullptr;
};

}  // namespace vantrel

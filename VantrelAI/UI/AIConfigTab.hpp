#pragma once

#include "VantrelAI/Panel/AIConfigTabModel.hpp"
#include "VantrelAI/UI/AIPanelContext.hpp"

#include <QAbstractButton>
#include <QWidget>

#include <memory>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vantrel {

class LocalModelsView;
class SymbolTextLabel;

// The config tab of the AI popover. For the local provider it shows the on-device models; for a
// cloud provider the key form: a masked key field, the status of the last test, "Get a key",
// Delete and Save, which tests the key with the provider before the keychain stores it. A stored
// key is never shown. Main thread.
class AIConfigTab : public QWidget {
    Q_OBJECT
public:
    explicit AIConfigTab(AIPanelContext context, QWidget* parent = nullptr);
    ~AIConfigTab() override;

    AIConfigTabModel& model() { return *model_; }
    // The key form's parts; nothing while the local provider is shown.
    QLineEdit* keyField() const { return keyField_; }
    SymbolTextLabel* statusLine() const { return status_; }
    QAbstractButton* getKeyLink() const { return getKey_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* saveButton() const { return save_; }
    LocalModelsView* localModels() const { return localModels_; }

private:
    void rebuild();
    void refreshForm();

    AIPanelContext context_;
    std::shared_ptr<AIConfigTabModel> model_;
    QVBoxLayout* column_ = nullptr;
    QWidget* body_ = nullptr;
    QLineEdit* keyField_ = nullptr;
    SymbolTextLabel* status_ = nullptr;
    QAbstractButton* getKey_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* save_ = nullptr;
    LocalModelsView* localModels_ = nullptr;
};

}  // namespace vantrel

#pragma once

#include "VantrelAI/Panel/AIPromptExample.hpp"
#include "VantrelAI/Panel/AISettingsPopoverModel.hpp"
#include "VantrelAI/UI/AIPanelContext.hpp"

#include "Platform/UI/PopoverToggle.hpp"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QVBoxLayout;

namespace vantrel {

class AIUpdateBanner;

// The compact provider menu at the right of the popover's header: the active provider's mark and
// name; a click opens one row per offered provider, with a badge on those not usable yet and a
// tick on the active one. A pick goes to the popover's model. Main thread.
class SharedProviderPicker : public QAbstractButton {
    Q_OBJECT
public:
    SharedProviderPicker(AISettingsPopoverModel& model, AIKeyState& keyState, QWidget* parent = nullptr);

    void refresh();
    // The open menu, or nothing.
    Popover* menu() const { return menu_.current() && menu_.current()->isVisible() ? menu_.current() : nullptr; }
    // The menu's row buttons, in provider order (while it is open).
    std::vector<QAbstractButton*> menuRows() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void toggleMenu();

    AISettingsPopoverModel& model_;
    AIKeyState& keyState_;
    PopoverToggle menu_;
};

// The content of the AI popover, 380 points wide: the update banner when a newer version is known,
// a header with the tab bar and the provider picker, a divider and the chosen tab. It asks the
// host for an update check whenever it is shown. Main thread; built anew at each opening.
class AISettingsPopover : public QWidget {
    Q_OBJECT
public:
    using Inputs = AIPanelInputs;

    AISettingsPopover(Inputs inputs, AIPanelContext context, std::function<void()> onDismiss,
                      QWidget* parent = nullptr);
    ~AISettingsPopover() override;

    AISettingsPopoverModel& model() { return *model_; }
    QAbstractButton* tabButton(AIPanelTab tab) const;
    SharedProviderPicker* providerPicker() const { return picker_; }
    AIUpdateBanner* updateBanner() const { return banner_; }
    // The shown tab's widget (an AIActionTab or an AIConfigTab).
    QWidget* currentTab() const { return current_; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showTab(AIPanelTab tab);
    void refreshHeader();
    void refreshBanner();

    Inputs inputs_;
    AIPanelContext context_;
    std::unique_ptr<AISettingsPopoverModel> model_;
    std::vector<QAbstractButton*> tabButtons_;
    SharedProviderPicker* picker_ = nullptr;
    QVBoxLayout* bannerHolder_ = nullptr;
    AIUpdateBanner* banner_ = nullptr;
    QVBoxLayout* tabHolder_ = nullptr;
    QWidget* current_ = nullptr;
};

}  // namespace vantrel

#pragma once

#include "VantrelAI/Panel/AIButtonRules.hpp"
#include "VantrelAI/Panel/AIPromptExample.hpp"
#include "VantrelAI/UI/AIPanelContext.hpp"

#include "Platform/UI/PopoverToggle.hpp"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class AISettingsPopover;

// The sparkle every tool shows for its AI panel: grey at rest, turning colours while a run routes,
// with a green tick when a change was applied or an answer is ready. Its tooltip names the state.
// A click clears the done flags and opens the AI popover above it (or closes it). It holds no AI
// state: it follows the shared key and draft state. Main thread.
class AIButton : public QAbstractButton {
    Q_OBJECT
public:
    using Inputs = AIPanelInputs;

    AIButton(Inputs inputs, AIPanelContext context, QWidget* parent = nullptr);
    explicit AIButton(Inputs inputs, QWidget* parent = nullptr);
    ~AIButton() override;

    AIButtonRules::SparkleState iconState() const;
    // The open popover's content, or nothing while it is closed.
    AISettingsPopover* popoverContent() const;
    Popover* popover() const { return popover_.current(); }

    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshState();
    void togglePopover();

    Inputs inputs_;
    AIPanelContext context_;
    PopoverToggle popover_;
    QTimer animation_;
    QElapsedTimer clock_;
};

}  // namespace vantrel

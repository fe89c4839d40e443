#pragma once

#include "VantrelAI/Panel/AIActionTabModel.hpp"
#include "Platform/UI/PlainTextEditor.hpp"
#include "VantrelAI/UI/AIPanelContext.hpp"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QWidget>

#include <memory>

class QLabel;
class QVBoxLayout;

namespace vantrel {

class FlowLayout;
class SymbolTextLabel;

// The prompt field: 12 points, three to five lines high, Return runs the prompt (Shift-Return
// breaks the line). Main thread.
class AIPromptEditor : public PlainTextEditor {
    Q_OBJECT
public:
    explicit AIPromptEditor(QWidget* parent = nullptr);

signals:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fitHeight();
};

// The action tab of the AI popover: the answer card, the selection line, the prompt field, the
// error line, example and recent chips, and the footer with the provider warning, the helper's
// job count, Stop and the Run button. Everything it shows comes from the shared draft state, so
// a tab made later shows the current run. Main thread.
class AIActionTab : public QWidget {
    Q_OBJECT
public:
    using Inputs = AIActionTabModel::Inputs;

    AIActionTab(Inputs inputs, AIPanelContext context, QWidget* parent = nullptr);
    ~AIActionTab() override;

    AIActionTabModel& model() { return *model_; }
    AIPromptEditor* promptEditor() const { return editor_; }
    QAbstractButton* primaryButton() const { return primary_; }
    QAbstractButton* stopButton() const { return stop_; }
    QAbstractButton* dismissAnswerButton() const { return dismissAnswer_; }
    QWidget* answerCard() const { return answerCard_; }
    QLabel* answerText() const { return answerText_; }
    QLabel* errorLine() const { return errorLine_; }
    QLabel* jobCount() const { return jobCount_; }
    SymbolTextLabel* providerWarning() const { return warning_; }
    SymbolTextLabel* selectionLine() const { return selection_; }
    std::vector<QAbstractButton*> exampleChips() const;
    std::vector<QAbstractButton*> recentChips() const;

private:
    void refresh();
    void rebuildRecents();
    void setPromptFromEditor();

    AIPanelContext context_;
    std::shared_ptr<AIActionTabModel> model_;
    QWidget* answerCard_ = nullptr;
    QLabel* answerText_ = nullptr;
    QAbstractButton* dismissAnswer_ = nullptr;
    SymbolTextLabel* selection_ = nullptr;
    AIPromptEditor* editor_ = nullptr;
    QLabel* errorLine_ = nullptr;
    QWidget* examplesRow_ = nullptr;
    QWidget* recentsRow_ = nullptr;
    FlowLayout* recentsFlow_ = nullptr;
    SymbolTextLabel* warning_ = nullptr;
    QLabel* jobCount_ = nullptr;
    QAbstractButton* stop_ = nullptr;
    QAbstractButton* primary_ = nullptr;
    bool syncingPrompt_ = false;
};

}  // namespace vantrel

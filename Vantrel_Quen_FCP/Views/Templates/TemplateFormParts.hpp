#pragma once

#include "Platform/UI/SymbolTextButton.hpp"
#include "Vantrel_Quen_FCP/Templates/Community/TemplateFileStaging.hpp"

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;

namespace vantrel {

class ModalContainer;

// Pieces the template forms and their sibling modals share. Main thread.
namespace TemplateFormParts {

// The forms' title text style, in points.
constexpr double kTitle3FontSize = 15;

// A form's main action: accent while it can act, else the secondary colour at 40 % and disabled.
void setActionEnabled(SymbolTextButton* button, const QString& title, bool enabled);
// The end of a form that publishes: its error line, then Cancel (secondary, closing the modal) at
// one end of a row and, at the other, "Publishing Token…" (secondary, opening the form where the
// user gives the token publishing needs) beside the form's action (accent).
struct Footer {
    QLabel* error;
    SymbolTextButton* cancel;
    SymbolTextButton* token;
    SymbolTextButton* action;
};
Footer addFooter(ModalContainer& modal, const QString& actionTitle, std::function<void()> action,
                 std::function<void()> openTokenForm);
// A line in the error colour (10 points), wrapping as far as it needs; hidden while empty.
QLabel* errorLine();
void showError(QLabel* line, const QString& text);
// The preview GIF checks' messages under a well.
void showGifChecks(QLabel* tooLargeLine, QLabel* wrongAspectLine, bool tooLarge, bool wrongAspect);
// The green "Per word" badge of a template that animates word by word.
QWidget* perWordBadge();

// The files a form will send, under "Files": each path relative to the template's folder, then the
// references that will not be sent (missing, or outside the folder) in the warning colour. Long
// lists scroll.
class FileListView : public QWidget {
public:
    explicit FileListView(QWidget* parent = nullptr);

    void setFiles(const TemplateFileList& files);
    std::vector<QString> lines() const;

private:
    QWidget* rows_;
};

}  // namespace TemplateFormParts

}  // namespace vantrel

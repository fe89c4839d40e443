#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "Platform/Foundation/NotificationCenter.hpp"
#include "VantrelKit/QVLane.hpp"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabBar;

namespace vantrel {

// The kit's code editor for a code lane: one tab per section ("Image" first, then the lane's tabs),
// a text area, a diagnostic line, and a row with the save name, "Save" and "Apply". Apply hands the
// sections to onCommit (after the lane's validator had its say); Save posts the save request
// (QVCodeEditorNotifications.hpp) with the typed name and the sections for the plug-in to save; a
// reload notification replaces the sections shown. Main thread.
class QVCodeEditorView : public QWidget {
public:
    // `lane` gives the code (codeString, codeTabs), the save name and its placeholder, and the hooks.
    explicit QVCodeEditorView(const QVLane& lane, QWidget* parent = nullptr);

    // The sections as edited, "Image" first.
    std::vector<QVCodeTab> sections() const;
    void setSections(std::vector<QVCodeTab> sections);

    // Apply: the Image text and the other sections.
    std::function<void(const std::string& image, const std::vector<QVCodeTab>& tabs)> onCommit;

    QTabBar* tabBar() const { return tabs_; }
    QPlainTextEdit* textEdit() const { return text_; }
    QLineEdit* nameField() const { return name_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* applyButton() const { return apply_; }
    QLabel* diagnosticLabel() const { return diagnostic_; }

    void commit();
    void requestSave();

private:
    void storeCurrentText();
    void showSection(int index);

    QVCodeEditorHooks hooks_;
    std::vector<QVCodeTab> sections_;
    int current_ = -1;
    QTabBar* tabs_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QLabel* diagnostic_ = nullptr;
    QLineEdit* name_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* apply_ = nullptr;
    NotificationObservation reload_;
};

}  // namespace vantrel

#pragma once

#include "VantrelKit/QVCommunityTokenForm.hpp"

#include <QDialog>

#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vantrel {

// "Publishing Token": the modal form, opened from the publish forms of both tools, where the user
// pastes, replaces or removes the GitHub access token that publishing sends. It says whether a
// token is stored for the community's host, never which one. The rules live in
// QVCommunityTokenForm. Main thread.
class QVCommunityTokenDialog : public QDialog {
public:
    QVCommunityTokenDialog(std::string apiBase, QWidget* parent = nullptr,
                           QVCommunityTokenForm::Services services = {});
    ~QVCommunityTokenDialog() override;

    // Shows the form for the community whose API is at `apiBase`, modally over `parent`, until the
    // user closes it.
    static void run(const std::string& apiBase, QWidget* parent);

    static constexpr int kWidth = 400;

    const QVCommunityTokenForm& form() const { return *form_; }
    QLineEdit* tokenField() const { return field_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* removeButton() const { return remove_; }
    QPushButton* closeButton() const { return close_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* messageLabel() const { return message_; }

private:
    void refresh();

    std::unique_ptr<QVCommunityTokenForm> form_;
    QLabel* status_;
    QLineEdit* field_;
    QLabel* message_;
    QPushButton* remove_;
    QPushButton* close_;
    QPushButton* save_;
};

}  // namespace vantrel

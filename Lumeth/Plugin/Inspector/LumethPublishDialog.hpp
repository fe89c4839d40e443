#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QLineEdit;
class QPushButton;

namespace vantrel {

struct LumethCatalogEntry;

// "Publish shader?": asks the user to confirm that a library entry goes to the community shader
// catalogue, with an optional author (the entry's own to begin with), and offers "Publishing
// Token…", which opens the form for the token publishing needs. Accepted with Publish, rejected with
// Cancel. Main thread.
class LumethPublishDialog : public QDialog {
public:
    // `openTokenForm` runs when the user asks for the token form, with this dialog as its parent.
    LumethPublishDialog(const LumethCatalogEntry& entry, std::function<void(QWidget*)> openTokenForm,
                        QWidget* parent = nullptr);

    // The author as typed.
    std::string author() const;

    QLineEdit* authorField() const { return author_; }
    QPushButton* publishButton() const { return publish_; }
    QPushButton* tokenButton() const { return token_; }

private:
    QLineEdit* author_;
    QPushButton* publish_;
    QPushButton* token_;
};

}  // namespace vantrel

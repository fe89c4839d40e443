/*
 * Builds the confirmation dialog in its constructor: the question, an author field filled from the
 * entry, a button for the token form and the two answers. Nothing is sent from here; the caller
 * learns the answer from the dialog's result and reads author() while the dialog still exists.
 */
#include "Lumeth/Plugin/Inspector/LumethPublishDialog.hpp"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Lumeth/Plugin/Library/LumethCatalogEntry.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethLocalization.hpp"
#include "VantrelKit/QVCommunityToken.hpp"

namespace vantrel {

namespace {

// The English wording itself is the lookup key, so editing a string here also changes which
// translation is found.
QString text(const char* key) {
    return QString::fromStdString(LumethLocalized(key));
}

}  // namespace

LumethPublishDialog::LumethPublishDialog(const LumethCatalogEntry& entry, std::function<void(QWidget*)> openTokenForm,
                                         QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(text("Publish shader?"));
    auto* column = new QVBoxLayout(this);
    auto* message = new QLabel(text("Publish shader?"), this);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    column->addWidget(message);
    auto* informative = new QLabel(
        QString::fromStdString(LumethFormat(
            LumethLocalized(
                "\"%@\" will be shared to the community shader catalog. It'll be reviewed before it appears."),
            {entry.name})),
        this);
    informative->setWordWrap(true);
    column->addWidget(informative);
    author_ = new QLineEdit(QString::fromStdString(entry.author), this);
    author_->setPlaceholderText(text("Author (optional)"));
    author_->setFixedSize(240, 24);
    column->addWidget(author_);
    // The token publishing needs, where the failure message sends the user, apart from the answers.
    auto* row = new QHBoxLayout;
    // data() passes no length, so the title has to end with a null character.
    token_ = new QPushButton(text(QVCommunityToken::kFormButtonTitle.data()), this);
    // Push buttons in a QDialog are auto-default otherwise, which would let Return in the author
    // field open the token form.
    token_->setAutoDefault(false);
    // Leaves the dialog open, with the typed author intact.
    connect(token_, &QAbstractButton::clicked, this, [this, openTokenForm = std::move(openTokenForm)] {
        if (openTokenForm)
            openTokenForm(this);
    });
    row->addWidget(token_);
    row->addStretch(1);
    auto* buttons = new QDialogButtonBox(this);
    publish_ = buttons->addButton(text("Publish"), QDialogButtonBox::AcceptRole);
    buttons->addButton(text("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    row->addWidget(buttons);
    column->addLayout(row);
}

// Not trimmed, and empty if the user cleared the field.
std::string LumethPublishDialog::author() const {
    return author_->text().toStdString();
}

}  // namespace vantrel

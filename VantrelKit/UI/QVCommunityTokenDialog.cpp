/*
 * Lets the user store, replace or remove a publishing token through a modal dialog whose widgets
 * hold no rules of their own. Typing, Remove and Save each pass the action to form_ and then call
 * refresh(), which sets texts, colours and enabled states from the form. A new control must keep
 * that order, form first and refresh() after, or the dialog shows the state from before the
 * action.
 */
#include "VantrelKit/UI/QVCommunityTokenDialog.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/TextLabel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

}  // namespace

QVCommunityTokenDialog::QVCommunityTokenDialog(std::string apiBase, QWidget* parent,
                                               QVCommunityTokenForm::Services services)
    : QDialog(parent), form_(std::make_unique<QVCommunityTokenForm>(std::move(apiBase), std::move(services))) {
    setWindowTitle(tr("Publishing Token"));
    setModal(true);
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addWidget(makeTextLabel(tr("Publishing Token"), Palette::systemFont(13, QFont::DemiBold), Palette::primary(), this));
    column->addWidget(makeWrappingTextLabel(text(form_->explanation()), Palette::systemFont(11), Palette::secondary(), this));
    status_ = makeWrappingTextLabel({}, Palette::systemFont(11, QFont::Medium), Palette::primary(), this);
    column->addWidget(status_);

    field_ = new QLineEdit(this);
    field_->setEchoMode(QLineEdit::Password);
    // What is typed goes to the form only; the field never shows it, and nothing logs it.
    field_->setAttribute(Qt::WA_InputMethodEnabled, false);
    field_->setFont(Palette::systemFont(12));
    // textEdited fires for the user's edits only, not for programmatic changes, so the clear() in
    // refresh() does not come back here and run refresh() again.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        form_->setInput(typed.toStdString());
        refresh();
    });
    column->addWidget(field_);
    message_ = makeWrappingTextLabel({}, Palette::systemFont(11), Palette::secondary(), this);
    column->addWidget(message_);

    auto* buttons = new QHBoxLayout;
    remove_ = new QPushButton(tr("Remove Token"), this);
    // Push buttons in a dialog are auto-default unless told otherwise and would take Return when
    // focused. Turning that off here and for Close leaves Return to Save.
    remove_->setAutoDefault(false);
    connect(remove_, &QPushButton::clicked, this, [this] {
        form_->remove();
        refresh();
    });
    buttons->addWidget(remove_);
    buttons->addStretch(1);
    close_ = new QPushButton(tr("Close"), this);
    close_->setAutoDefault(false);
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close_);
    save_ = new QPushButton(tr("Save"), this);
    save_->setDefault(true);
    connect(save_, &QPushButton::clicked, this, [this] {
        form_->save();
        refresh();
    });
    buttons->addWidget(save_);
    column->addLayout(buttons);
    refresh();
}

QVCommunityTokenDialog::~QVCommunityTokenDialog() = default;

void QVCommunityTokenDialog::run(const std::string& apiBase, QWidget* parent) {
    QVCommunityTokenDialog dialog(apiBase, parent);
    dialog.exec();
}

void QVCommunityTokenDialog::refresh() {
    status_->setText(text(form_->statusText()));
    // The form decides what the input is: once it holds none, leftover characters are wiped from
    // the field.
    if (form_->input().empty() && !field_->text().isEmpty()) field_->clear();
    field_->setPlaceholderText(text(form_->placeholder()));
    // With no host there is nothing to store a token for, so typing is blocked.
    field_->setEnabled(!form_->host().empty());
    const bool failed = form_->error().has_value();
    // An error wins over a notice; with neither, the text is empty and the label is hidden below.
    message_->setText(text(failed ? *form_->error() : form_->notice().value_or("")));
    message_->setStyleSheet(QStringLiteral("color: %1;").arg((failed ? Palette::error() : Palette::secondary()).name()));
    message_->setVisible(failed || form_->notice());
    remove_->setEnabled(form_->canRemove());
    save_->setEnabled(form_->canSave());
    save_->setText(form_->hasStoredToken() ? tr("Replace") : tr("Save"));
}

}  // namespace vantrel

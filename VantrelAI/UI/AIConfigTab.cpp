/*
 * Shows one of two bodies, the on-device models or a key form, and keeps the form in step with its
 * model. Typed text and clicks go into the model; changes of its status, of the saved key and of
 * the active provider come back through observers that end in refreshForm or rebuild. rebuild
 * replaces the body only when the other kind is needed, and refreshForm writes the model's state
 * into the widgets that are there.
 */
#include "VantrelAI/UI/AIConfigTab.hpp"

#include "Platform/UI/ExternalLinkOpener.hpp"
#include "Platform/UI/ObserveValue.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/SymbolText.hpp"
#include "Platform/UI/SymbolTextButton.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "VantrelAI/Keychain/AIKeyState.hpp"
#include "VantrelAI/UI/AIPanelColors.hpp"
#include "VantrelAI/UI/LocalModelsView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// The secondary tone leaves the switch and takes the return below it. The failure red has the same
// components as AIPanelColors::destructive().
QColor toneColour(AIConfigTabModel::StatusLine::Tone tone) {
    switch (tone) {
    case AIConfigTabModel::StatusLine::Tone::success:
        return QColor(0x30, 0xD1, 0x58);
    case AIConfigTabModel::StatusLine::Tone::failure:
        return QColor(0xFF, 0x45, 0x3A);
    case AIConfigTabModel::StatusLine::Tone::secondary:
        break;
    }
    return AIPanelColors::secondaryText();
}

}  // namespace

// The context parameter is moved from before the body runs, so the body reads context_, whose
// keyState must not be null. A status change before the first rebuild does nothing, as refreshForm
// returns while keyField_ is null.
AIConfigTab::AIConfigTab(AIPanelContext context, QWidget* parent) : QWidget(parent), context_(std::move(context)) {
    model_ = AIConfigTabModel::create(*context_.keyState, context_.keyServices);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    observeValue(this, model_->status, [this](const auto&) { refreshForm(); });
    observeValue(this, model_->savedKeyExists, [this](const auto&) { refreshForm(); });
    // The tab shows the models list or the key form, whichever the new provider needs.
    observeValue(this, context_.keyState->activeProvider, [this](AIProvider) { rebuild(); });
    rebuild();
}

AIConfigTab::~AIConfigTab() = default;

// A non-null keyField_ means that the form is up. The first call always builds, since body_ is
// still null.
void AIConfigTab::rebuild() {
    const bool wantsForm = model_->showsKeyForm();
    if (body_ != nullptr && (keyField_ != nullptr) == wantsForm) {
        refreshForm();
        return;
    }
    // Deleting the body deletes the widgets inside it and takes it out of the column, so the
    // pointers to them are cleared before either branch builds anew.
    delete body_;
    keyField_ = nullptr;
    status_ = nullptr;
    getKey_ = nullptr;
    delete_ = nullptr;
    save_ = nullptr;
    localModels_ = nullptr;
    if (!wantsForm) {
        localModels_ = new LocalModelsView(context_, this);
        body_ = localModels_;
        column_->addWidget(body_);
        return;
    }
    body_ = new QWidget(this);
    auto* form = new QVBoxLayout(body_);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(12);

    auto* keyRow = new QHBoxLayout;
    keyRow->setSpacing(8);
    keyRow->addWidget(makeTextLabel(toQString(AIConfigTabModel::keyLabel()), Palette::systemFont(12, QFont::Medium),
                                     AIPanelColors::secondaryText(), body_));
    keyField_ = new QLineEdit(body_);
    keyField_->setEchoMode(QLineEdit::Password);
    // What is typed goes to the model only; the field never shows it, and nothing logs it.
    keyField_->setAttribute(Qt::WA_InputMethodEnabled, false);
    // textEdited comes only from the user's edits, so the clear() in refreshForm doesn't write
    // back into the model.
    connect(keyField_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        model_->setKeyInput(typed.toStdString());
        refreshForm();
    });
    keyRow->addWidget(keyField_, 1);
    form->addLayout(keyRow);

    status_ = new SymbolTextLabel({{}, 10, {}, Palette::systemFont(Palette::kCaptionFontSize), {}, 4}, {}, body_);
    form->addWidget(status_);

    auto* buttons = new QHBoxLayout;
    if (const auto console = model_->consoleURL()) {
        getKey_ = new SymbolTextButton({{}, 0, toQString(AIConfigTabModel::getKeyTitle()),
                                        Palette::systemFont(Palette::kCaptionFontSize), Palette::accent(), 0},
                                       {}, body_);
        connect(getKey_, &QAbstractButton::clicked, this, [url = toQString(*console)] { openExternalLink(url); });
        buttons->addWidget(getKey_);
    }
    buttons->addStretch(1);
    delete_ = new QPushButton(toQString(AIConfigTabModel::deleteTitle()), body_);
    QPalette destructive = delete_->palette();
    destructive.setColor(QPalette::ButtonText, AIPanelColors::destructive());
    delete_->setPalette(destructive);
    connect(delete_, &QPushButton::clicked, this, [this] { model_->deleteKey(); });
    buttons->addWidget(delete_);
    save_ = new QPushButton(toQString(AIConfigTabModel::saveTitle()), body_);
    save_->setDefault(true);
    connect(save_, &QPushButton::clicked, this, [this] {
        if (model_->isSaveEnabled()) {
            model_->saveWithValidation();
        }
    });
    // click() does nothing on a disabled button, so Return saves under the same condition as the
    // mouse.
    connect(keyField_, &QLineEdit::returnPressed, save_, &QPushButton::click);
    buttons->addWidget(save_);
    form->addLayout(buttons);
    column_->addWidget(body_);
    refreshForm();
}

void AIConfigTab::refreshForm() {
    if (keyField_ == nullptr) {
        return;
    }
    // When the model's input is empty but the field isn't, the field follows. Other differences
    // are left alone, so the cursor stays put while the user types.
    if (model_->keyInput().empty() && !keyField_->text().isEmpty()) {
        keyField_->clear();
    }
    keyField_->setPlaceholderText(toQString(model_->placeholder()));
    keyField_->setEnabled(model_->isFieldEnabled());
    const auto line = model_->statusLine();
    status_->setVisible(line.has_value());
    if (line) {
        // Starting from the present content keeps the font, symbol size and gap set when the label
        // was made.
        SymbolText content = status_->content();
        content.symbol = toQString(line->symbol);
        content.text = toQString(line->text);
        content.colour = toneColour(line->tone);
        status_->setContent(content);
    }
    delete_->setVisible(model_->showsDelete());
    delete_->setEnabled(model_->isDeleteEnabled());
    const bool validating = model_->status.get().kind == AIConfigTabModel::Status::Kind::validating;
    save_->setText(validating ? QStringLiteral("\u2026") : toQString(AIConfigTabModel::saveTitle()));
    save_->setEnabled(model_->isSaveEnabled());
}

}  // namespace vantrel

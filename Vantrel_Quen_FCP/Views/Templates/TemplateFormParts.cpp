/*
 * Supplies shared pieces of the template forms: a footer that wires its buttons to a modal,
 * message lines that show or hide with their text, and a scrolling list of files. The message
 * helpers work on labels made by errorLine(), where an empty text means no message. The file list
 * is rebuilt completely on each setFiles(), and lines() reads the texts back from the labels
 * themselves.
 */
#include "Vantrel_Quen_FCP/Views/Templates/TemplateFormParts.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "VantrelKit/QVCommunityToken.hpp"
#include "Vantrel_Quen_FCP/SharedControls/InfoBadge.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVStatusColors.hpp"
#include "Vantrel_Quen_FCP/SharedControls/ScrollShadowView.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/ModalContainer.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vantrel::TemplateFormParts {

namespace {

// A limit, not a fixed height: a longer list scrolls within it.
constexpr int kListMaximumHeight = 84;

}  // namespace

// The colour is part of the button's content, so the content is set again together with the
// enabled state to keep the two in step. This also makes it the way to change the action's title.
void setActionEnabled(SymbolTextButton* button, const QString& title, bool enabled) {
    button->setContent(SymbolText{{}, 13, title, Palette::systemFont(13),
                                  enabled ? Palette::accent() : Palette::withOpacity(Palette::secondary(), 0.4), 0});
    button->setEnabled(enabled);
}

// Appends the error line and the button row to the end of the modal, so it has to be called after
// the form's other content is added. The returned pointers let the form update the widgets later.
Footer addFooter(ModalContainer& modal, const QString& actionTitle, std::function<void()> action,
                 std::function<void()> openTokenForm) {
    Footer footer{errorLine(), ModalContainer::plainButton(QObject::tr("Cancel"), Palette::secondary()),
                  ModalContainer::plainButton(QString::fromUtf8(QVCommunityToken::kFormButtonTitle.data(),
                                                                qsizetype(QVCommunityToken::kFormButtonTitle.size())),
                                              Palette::secondary()),
                  ModalContainer::plainButton(actionTitle, Palette::accent())};
    modal.addContent(footer.error);
    auto* row = new QHBoxLayout;
    row->addWidget(footer.cancel);
    row->addStretch(1);
    row->addWidget(footer.token);
    row->addSpacing(12);
    row->addWidget(footer.action);
    modal.addContent(row);
    // The modal is the context object of all three connections, so they end with it and the
    // captured reference is not used after it is destroyed.
    QObject::connect(footer.cancel, &QAbstractButton::clicked, &modal, [&modal] { modal.dismiss(); });
    QObject::connect(footer.token, &QAbstractButton::clicked, &modal, std::move(openTokenForm));
    QObject::connect(footer.action, &QAbstractButton::clicked, &modal, std::move(action));
    return footer;
}

// Made without a parent; whoever adds it to a layout gives it one. It starts hidden so that an
// empty line takes no space.
QLabel* errorLine() {
    auto* line = makeWrappingTextLabel({}, Palette::systemFont(10), QVStatusColors::error(), nullptr);
    line->hide();
    return line;
}

void showError(QLabel* line, const QString& text) {
    line->setText(text);
    line->setVisible(!text.isEmpty());
}

// The two checks are independent, so both messages can show at once; a check that passes clears
// its earlier message.
void showGifChecks(QLabel* tooLargeLine, QLabel* wrongAspectLine, bool tooLarge, bool wrongAspect) {
    showError(tooLargeLine, tooLarge ? QObject::tr("GIF exceeds 300 KB limit") : QString());
    showError(wrongAspectLine, wrongAspect ? QObject::tr("GIF must be 16:9 aspect ratio") : QString());
}

QWidget* perWordBadge() {
    return new InfoBadge(QObject::tr("Per word"), "directcurrent", QVStatusColors::success());
}

FileListView::FileListView(QWidget* parent) : QWidget(parent), rows_(new QWidget) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(makeTextLabel(tr("Files"), Palette::systemFont(11), Palette::secondary(), this));
    auto* rowsLayout = new QVBoxLayout(rows_);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(2);
    auto* scroll = new ScrollShadowView(rows_, 12, 0);
    scroll->setMaximumHeight(kListMaximumHeight);
    column->addWidget(scroll);
}

// Replaces all lines. Two files, one missing reference and none outside give three lines, the
// third in the warning colour.
void FileListView::setFiles(const TemplateFileList& files) {
    auto* rowsLayout = static_cast<QVBoxLayout*>(rows_->layout());
    while (auto* item = rowsLayout->takeAt(0)) {
        // takeAt() hands over the layout item but leaves its label a child of rows_. The label is
        // deleted at once, not later, so that lines() finds no old text right after an update.
        delete item->widget();
        delete item;
    }
    const auto add = [&](const QString& text, const QColor& colour) {
        auto* line = makeTextLabel(text, Palette::systemFont(10), colour, rows_);
        // Lets the user select and copy a path.
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        rowsLayout->addWidget(line);
    };
    for (const auto& file : files.files) {
        add(QString::fromStdString(file.string()), Palette::primary());
    }
    for (const auto& missing : files.missing) {
        add(tr("Not found, not sent: %1").arg(QString::fromStdString(missing)), QVStatusColors::warning());
    }
    for (const auto& outside : files.outside) {
        add(tr("Outside the template's folder, not sent: %1").arg(QString::fromStdString(outside)),
            QVStatusColors::warning());
    }
    // The number of lines has changed, so the widget inside the scroll view is resized to fit
    // them.
    rows_->adjustSize();
}

// The labels are direct children of rows_ in the order setFiles() created them, so the texts come
// back in display order, with the warning wording included.
std::vector<QString> FileListView::lines() const {
    std::vector<QString> texts;
    for (auto* label : rows_->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        texts.push_back(label->text());
    }
    return texts;
}

}  // namespace vantrel::TemplateFormParts

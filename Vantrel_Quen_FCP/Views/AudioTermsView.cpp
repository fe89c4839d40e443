/*
 * Builds the terms panel once in the constructor and afterwards updates it in place. Typed text
 * passes through editor_, which may shorten or alter it, and the field is then set to what the
 * editor kept. Adding and removing also go through the editor, while the rows are made from
 * manager_->terms, so the list follows the manager and not the clicks. rebuildTerms() remakes the
 * rows; refresh() derives the rest, such as the message or counter, the button states and the
 * lock, from the editor and manager.
 */
#include "Vantrel_Quen_FCP/Views/AudioTermsView.hpp"

#include "Platform/UI/LayoutItems.hpp"
#include "Platform/UI/ObserveValue.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/SymbolTextButton.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/HelperText.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVPanel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVStatusColors.hpp"
#include "Vantrel_Quen_FCP/Views/SetupLockOverlay.hpp"
#include "Vantrel_Quen_FCP/Views/SetupPanelHeader.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// The input row, with its hairline along the bottom edge.
class InputRow : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The line fills the last pixel row inside the widget: at a height of 36 that is y = 35, since
    // y = 36 would already be clipped.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(0, height() - 1, width(), 1), Palette::withOpacity(Palette::secondary(), 0.15));
    }
};

// The dim tone leaves the switch and shares the final return, which also covers a value outside
// the enumerators.
QColor toneColour(AudioTermsEditor::Tone tone) {
    switch (tone) {
        case AudioTermsEditor::Tone::error:
            return QVStatusColors::error();
        case AudioTermsEditor::Tone::warning:
            return QVStatusColors::warning();
        case AudioTermsEditor::Tone::dim:
            break;
    }
    return Palette::withOpacity(Palette::secondary(), 0.4);
}

}  // namespace

// The manager is copied into manager_ and then moved into editor_. Members initialise in
// declaration order, so manager_ must stay declared before editor_; the other way round it would
// be copied from an emptied pointer.
AudioTermsView::AudioTermsView(std::shared_ptr<AudioModelManager> manager, QWidget* parent)
    : QWidget(parent), manager_(manager), editor_(std::move(manager)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addLayout(makeSetupPanelHeader(tr("Terms"), new HelperText(tr("Optional"))));

    auto* box = new QWidget;
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(0, 0, 0, 0);
    boxColumn->setSpacing(0);
    auto* inputRow = new InputRow;
    auto* inputLayout = new QHBoxLayout(inputRow);
    inputLayout->setContentsMargins(8, 8, 8, 8);
    inputLayout->setSpacing(4);
    input_ = new QLineEdit;
    input_->setPlaceholderText(tr("Add a term\u2026"));
    input_->setFont(Palette::systemFont(12));
    input_->setFrame(false);
    input_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // When the editor keeps something other than the typed text, the field is corrected with its
    // signals blocked, because setText() would otherwise emit textChanged and enter this handler
    // again. The one refresh() below then serves both cases.
    connect(input_, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QString kept = QString::fromStdString(editor_.setInput(text.toStdString()));
        if (kept != text) {
            const QSignalBlocker quiet(input_);
            input_->setText(kept);
        }
        refresh();
    });
    // The field takes whatever input the editor is left with after the attempt. If that differs
    // from the shown text, setText() emits textChanged and the handler above refreshes the panel;
    // an equal text emits nothing.
    connect(input_, &QLineEdit::returnPressed, this, [this] {
        editor_.addTerm();
        input_->setText(QString::fromStdString(editor_.input()));
    });
    inputLayout->addWidget(input_, 1);
    status_ = makeTextLabel({}, Palette::monospacedDigitFont(10), Palette::secondary(), inputRow);
    inputLayout->addWidget(status_);
    add_ = new SymbolTextButton({QStringLiteral("return"), 10, {}, {}, Palette::accent(), 0}, {}, inputRow);
    connect(add_, &QAbstractButton::clicked, this, [this] {
        editor_.addTerm();
        input_->setText(QString::fromStdString(editor_.input()));
    });
    inputLayout->addWidget(add_);
    boxColumn->addWidget(inputRow);

    empty_ = makeWrappingTextLabel(tr("Keywords to help the AI catch names and jargon."), Palette::systemFont(11),
                                   Palette::tertiary(), box);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setTextInteractionFlags(Qt::NoTextInteraction);
    // The hint and the scroll area both have stretch 1, but refresh() shows one of them at a time,
    // so whichever is visible fills the box below the input row.
    empty_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    boxColumn->addWidget(empty_, 1);
    list_ = new QWidget;
    listColumn_ = new QVBoxLayout(list_);
    listColumn_->setContentsMargins(6, 6, 6, 6);
    listColumn_->setSpacing(0);
    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    Palette::useThinScrollBars(*scroll_);
    scroll_->setWidget(list_);
    // Has to come after setWidget(), which turns the widget's background filling on; set earlier,
    // this would be undone and the list would paint over the panel.
    list_->setAutoFillBackground(false);
    boxColumn->addWidget(scroll_, 1);
    auto* panel = new QVPanel(box, 12);
    column->addWidget(panel, 1);

    lock_ = new SetupLockOverlay(tr("Terms engine not installed."), panel, 12, 6);
    // Made without content: refresh() supplies its symbol, text and colour, which depend on
    // whether a download is running.
    download_ = new SymbolTextButton({}, QMargins(4, 2, 4, 2));
    connect(download_, &QAbstractButton::clicked, this, [this] { editor_.downloadTermsEngine(); });
    lock_->addAction(download_);

    // The auto parameter lets one lambda serve observables of different value types; the value is
    // ignored because refresh() reads the current state itself.
    const auto refreshLater = [this](const auto&) { refresh(); };
    observeValue(this, manager_->terms, [this](const auto&) {
        rebuildTerms();
        refresh();
    });
    observeValue(this, manager_->selectedModel, refreshLater);
    observeValue(this, manager_->hasCtcModel, refreshLater);
    observeValue(this, manager_->downloadingModel, refreshLater);
    // The first fill comes last because refresh() writes to the children made above, lock_ and
    // download_ included, and those pointers hold nothing usable before.
    rebuildTerms();
    refresh();
}

QAbstractButton* AudioTermsView::addButton() const { return add_; }
QAbstractButton* AudioTermsView::lockDownloadButton() const { return download_; }

// The stretch that ends the list is a layout item without a widget, so it is skipped: three terms
// make four items and three buttons.
std::vector<QAbstractButton*> AudioTermsView::removeButtons() const {
    std::vector<QAbstractButton*> found;
    for (int index = 0; index < listColumn_->count(); ++index) {
        if (QWidget* row = listColumn_->itemAt(index)->widget()) {
            if (auto* button = row->findChild<QAbstractButton*>()) {
                found.push_back(button);
            }
        }
    }
    return found;
}

// A click on a remove button can lead back here through manager_->terms while that button's signal
// is still being delivered, so the old rows must not be deleted on the spot.
void AudioTermsView::rebuildTerms() {
    clearLayoutLater(*listColumn_);
    for (const auto& term : manager_->terms.get()) {
        auto* row = new QWidget(list_);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(8, 6, 8, 6);
        layout->setSpacing(8);
        auto* text = makeTextLabel(toQString(term), Palette::systemFont(12), Palette::primary(), row);
        // Ignoring the label's width hint keeps a long term from pushing the remove button out of
        // view, as the list has no horizontal scroll bar.
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(text, 1);
        auto* remove = new SymbolTextButton(
            {QStringLiteral("xmark"), 9, {}, {}, Palette::withOpacity(Palette::secondary(), 0.6), 0}, QMargins(4, 4, 4, 4),
            row);
        // The term is captured by value, since the button outlives this loop and a reference into
        // the manager's list could dangle.
        connect(remove, &QAbstractButton::clicked, this, [this, term] { editor_.removeTerm(term); });
        layout->addWidget(remove);
        listColumn_->addWidget(row);
    }
    listColumn_->addStretch(1);
}

void AudioTermsView::refresh() {
    const bool hasTerms = !manager_->terms.get().empty();
    empty_->setVisible(!hasTerms);
    scroll_->setVisible(hasTerms);

    if (const auto message = editor_.validationMessage()) {
        // Message and counter share one label, so each branch sets font, text and colour; leaving
        // one out would carry it over from the other state.
        status_->setFont(Palette::systemFont(10));
        status_->setText(toQString(*message));
        setTextColour(status_, QVStatusColors::error());
    } else {
        status_->setFont(Palette::monospacedDigitFont(10));
        status_->setText(toQString(editor_.counterText()));
        setTextColour(status_, toneColour(editor_.counterTone()));
    }

    const bool canAdd = editor_.canAdd();
    add_->setEnabled(canAdd);
    add_->setContent({QStringLiteral("return"), 10, {}, {},
                      canAdd ? Palette::accent() : Palette::withOpacity(Palette::secondary(), 0.4), 0});

    const bool locked = editor_.isLocked();
    lock_->setVisible(locked);
    lock_->raise();
    // The overlay covers the box, but keyboard focus could still reach the field, so it is
    // disabled as well.
    input_->setEnabled(!locked);
    const bool downloading = editor_.isDownloading();
    download_->setEnabled(!downloading);
    download_->setContent({downloading ? QStringLiteral("circle.dashed") : QStringLiteral("arrow.down.circle"), 11,
                           downloading ? tr("Downloading\u2026") : tr("Download"), Palette::systemFont(11),
                           Palette::accent(), 3});
}

}  // namespace vantrel

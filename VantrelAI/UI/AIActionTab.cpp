/*
 * Builds the prompt tab once and then keeps it in step with the shared draft, key state and recent
 * prompts. The constructor creates the model over those shared objects, lays out the widgets,
 * connects user actions to the model and finally observes the values shown. Changes come back
 * through refresh(), which sets visibility and texts anew from the current state instead of
 * tracking what changed. The prompt is the one value that flows both ways between a widget and the
 * draft, so syncingPrompt_ keeps the two directions from setting each other off.
 */
#include "VantrelAI/UI/AIActionTab.hpp"

#include "Platform/UI/FlowLayout.hpp"
#include "Platform/UI/ObserveValue.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/SymbolText.hpp"
#include "Platform/UI/SymbolTextButton.hpp"
#include "Platform/UI/Symbols.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "VantrelAI/Keychain/AIKeyState.hpp"
#include "VantrelAI/State/AIDraftState.hpp"
#include "VantrelAI/State/AIRecentPrompts.hpp"
#include "VantrelAI/UI/AIPanelColors.hpp"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace vantrel {

namespace {

// A chip of the examples or recents row: one line of 11-point text on a capsule, cut with an
// ellipsis beyond its widest.
class PromptChip : public QAbstractButton {
public:
    // Examples use the filled look and recents the outlined one; apart from the colours both are
    // measured and cut in the same way.
    enum class Look { filled, outlined };

    // maxTextWidth limits the text alone; the capsule's margins of 8 points on either side come on
    // top of it. The fixed size policy makes a layout take sizeHint() as it is, so that is where
    // the limit takes effect.
    PromptChip(const QString& title, Look look, int maxTextWidth, QWidget* parent)
        : QAbstractButton(parent), look_(look), maxTextWidth_(maxTextWidth) {
        setText(title);
        setFont(Palette::systemFont(11));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override {
        // Whole points up, so that the label's fractional width never counts as too wide.
        const int natural = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 1;
        // With a limit of 200, a text 249.3 points wide measures 250 + 1 = 251 and is cut to 200,
        // which makes the chip 216 wide. A text of 60.2 points gives 62 and a chip of 78.
        const int width = std::min(natural, maxTextWidth_);
        return QSize(width, fontMetrics().height()).grownBy(QMargins(8, 3, 8, 3));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-point inset keeps the one-point outline, which is centred on its path, wholly
        // inside the widget; on the edge itself half of it would be clipped.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath capsule;
        capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
        if (look_ == Look::filled) {
            painter.fillPath(capsule, Palette::white(0.08));
            painter.setPen(Palette::primary());
        } else {
            painter.setPen(QPen(Palette::white(0.12), 1));
            painter.drawPath(capsule);
            painter.setPen(AIPanelColors::secondaryText());
        }
        // These margins must match those in sizeHint(). If they were larger here, a text that was
        // measured to fit would still be cut with an ellipsis.
        const QRect inner = rect().marginsRemoved(QMargins(8, 3, 8, 3));
        painter.drawText(inner, Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(text(), Qt::ElideRight, inner.width()));
    }

private:
    Look look_;
    // The widest the text may be, in points, without the margins. Example chips pass
    // QWIDGETSIZE_MAX, which in practice means no limit.
    int maxTextWidth_;
};

// The primary button: a progress spinner and the progress line while routing, a green "Done"
// with a tick, or "Run", on a filled rounded rectangle.
class AIPrimaryButton : public QAbstractButton {
public:
    explicit AIPrimaryButton(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        spin_.setInterval(30);
        // The timer only asks for repaints. The spinner's angle comes from clock_, so late or
        // dropped ticks make it less smooth but do not change its speed.
        connect(&spin_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        clock_.start();
    }

    // Takes over the whole button state; painting and measuring both read state_, so this is the
    // way to change what the button shows. The timer runs only while routing, so an idle button
    // causes no repaints. The geometry is updated because a new label or the spinner's room
    // changes sizeHint().
    void present(const AIActionTabModel::PrimaryButton& state) {
        state_ = state;
        setText(toQString(state.label));
        setEnabled(state.enabled);
        state.kind == AIActionTabModel::PrimaryKind::routing ? spin_.start() : spin_.stop();
        updateGeometry();
        update();
    }

    QSize sizeHint() const override { return content().sizeHint().grownBy(QMargins(10, 3, 10, 3)) + QSize(spinnerRoom(), 0); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool done = state_.kind == AIActionTabModel::PrimaryKind::done;
        QColor tint = done ? AIPanelColors::doneGreen() : Palette::accent();
        // Only a ready button turns grey when disabled. One that is disabled while routing or done
        // keeps its accent or green fill, because there the colour tells the state and not whether
        // it can be pressed.
        if (!isEnabled() && state_.kind == AIActionTabModel::PrimaryKind::ready) {
            tint = Palette::white(0.12);
        }
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 5, 5);
        painter.fillPath(shape, tint);
        QRect inner = rect().marginsRemoved(QMargins(10, 3, 10, 3));
        if (spinnerRoom() > 0) {
            const QRectF spinner(inner.left(), inner.center().y() - 5, 10, 10);
            painter.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the minus sign
            // turns the spinner clockwise. At 0.36 degrees per millisecond it makes one turn a
            // second: after 250 ms the start angle is -1440, a quarter turn. The arc spans 270
            // degrees, and the gap makes the turning visible.
            painter.drawArc(spinner, static_cast<int>(-clock_.elapsed() * 0.36 * 16) % (360 * 16), 270 * 16);
            inner.setLeft(inner.left() + spinnerRoom());
        }
        content().paint(painter, inner);
    }

private:
    // 10 points for the spinner and 4 for the gap before the label. sizeHint() and paintEvent()
    // both use this, so the label keeps its full width while routing.
    int spinnerRoom() const { return state_.kind == AIActionTabModel::PrimaryKind::routing ? 14 : 0; }
    // Built anew from state_ at each call, so the measured and the painted content agree. The text
    // colour follows the same rule as the fill: dimmed only on a disabled ready button, white
    // otherwise.
    SymbolText content() const {
        const bool done = state_.kind == AIActionTabModel::PrimaryKind::done;
        const QColor colour = isEnabled() || state_.kind != AIActionTabModel::PrimaryKind::ready
                                  ? QColor(Qt::white)
                                  : AIPanelColors::tertiaryText();
        return {done ? QStringLiteral("checkmark") : QString(), 10, toQString(state_.label),
                Palette::systemFont(12, QFont::Medium), colour, 4};
    }

    // The state last given to present(), which the tab's refresh() calls at the end of the
    // constructor and after each observed change.
    AIActionTabModel::PrimaryButton state_;
    QTimer spin_;
    QElapsedTimer clock_;
};

// A vertical stack of a small upper-case heading and a flow of chips.
QWidget* chipSection(const std::string& heading, FlowLayout*& flow, QWidget* parent) {
    // The flow layout is handed back through the reference parameter. Chips are to be created with
    // flow->parentWidget() as their parent, the inner widget that the layout arranges, and not
    // with the returned section.
    auto* section = new QWidget(parent);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(makeTextLabel(toQString(heading).toUpper(), Palette::systemFont(10, QFont::DemiBold),
                            AIPanelColors::tertiaryText(), section));
    auto* chips = new QWidget(section);
    flow = new FlowLayout(4, 4, chips, FlowLines::Alignment::leading);
    column->addWidget(chips);
    return section;
}

}  // namespace

AIPromptEditor::AIPromptEditor(QWidget* parent) : PlainTextEditor(parent) {
    // The font is set before the first fitHeight(), which measures its line spacing.
    setFont(Palette::systemFont(12));
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { fitHeight(); });
    fitHeight();
}

void AIPromptEditor::fitHeight() {
    // An empty prompt counts one line and gets the height of three; a prompt of eight lines gets
    // that of five and scrolls. Between these limits the field grows with the text.
    const int lines = std::clamp(static_cast<int>(document()->lineCount()), 3, 5);
    // The document margin and the widget's frame both lie above and below the text, so each counts
    // twice; without them the last line would be partly hidden.
    const int frame = static_cast<int>(document()->documentMargin() * 2) + frameWidth() * 2;
    setFixedHeight(lines * fontMetrics().lineSpacing() + frame);
}

void AIPromptEditor::keyPressEvent(QKeyEvent* event) {
    // Qt reports the main key as Key_Return and the one on the keypad as Key_Enter; both submit.
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && !(event->modifiers() & Qt::ShiftModifier)) {
        // Returning without calling the base class keeps the line break out of the prompt. The
        // signal is sent whatever the text is; whether a run can start is left to runIfPossible().
        emit submitted();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

AIActionTab::AIActionTab(Inputs inputs, AIPanelContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
    AIActionTabModel::Services services;
    services.runner = context_.runner;
    // The model works on the same draft, recents and key state objects that this tab observes
    // further down, so what it changes there comes back through the observers. The inputs are
    // moved into it, which is why the rest of the constructor reads them through model_->inputs().
    model_ = AIActionTabModel::create(*context_.draft, *context_.recents, *context_.keyState, std::move(inputs),
                                      std::move(services));
    const AIActionTabModel::Inputs& given = model_->inputs();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // The answer card.
    answerCard_ = new QWidget(this);
    auto* card = new QVBoxLayout(answerCard_);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(6);
    auto* cardHeader = new QHBoxLayout;
    cardHeader->setSpacing(6);
    cardHeader->addWidget(new SymbolTextLabel({QStringLiteral("sparkles"), 10, {}, {}, Palette::accent(), 0}, {}, answerCard_));
    cardHeader->addWidget(makeTextLabel(toQString(AIActionTabModel::answerTitle()).toUpper(), Palette::systemFont(10, QFont::DemiBold),
                                AIPanelColors::secondaryText(), answerCard_));
    cardHeader->addStretch(1);
    dismissAnswer_ = new SymbolTextButton({QStringLiteral("xmark"), 9, {}, {}, AIPanelColors::secondaryText(), 0},
                                          QMargins(2, 2, 2, 2), answerCard_);
    dismissAnswer_->setToolTip(tr("Dismiss answer"));
    connect(dismissAnswer_, &QAbstractButton::clicked, this, [this] { model_->dismissAnswer(); });
    cardHeader->addWidget(dismissAnswer_);
    card->addLayout(cardHeader);
    auto* scroller = new QScrollArea(answerCard_);
    scroller->setWidgetResizable(true);
    scroller->setMaximumHeight(160);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setStyleSheet(QStringLiteral("QScrollArea { background: palette(base); border-radius: 5px; "
                                           "border: 0.5px solid rgba(140,140,140,0.4); }"));
    answerText_ = makeTextLabel({}, Palette::systemFont(12), Palette::primary(), scroller);
    // Answers and errors come from models and servers: shown as written, never read as markup.
    answerText_->setTextFormat(Qt::PlainText);
    answerText_->setWordWrap(true);
    answerText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    answerText_->setContentsMargins(8, 8, 8, 8);
    answerText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroller->setWidget(answerText_);
    card->addWidget(scroller);
    column->addWidget(answerCard_);

    // Asked once, when the tab is built. Without a line to show, selection_ stays null, so users
    // of selectionLine() must allow for that.
    if (const auto line = model_->selectionLine()) {
        SymbolText content{line->hasSelection ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("questionmark.circle"),
                           10, toQString(line->text), Palette::systemFont(11), AIPanelColors::secondaryText(), 4};
        content.symbolColour = line->hasSelection ? Palette::accent() : Palette::secondary();
        selection_ = new SymbolTextLabel(std::move(content), {}, this);
        column->addWidget(selection_);
    }

    editor_ = new AIPromptEditor(this);
    editor_->setPlaceholderText(toQString(given.placeholder));
    // The draft's prompt is loaded before textChanged is connected, so filling the new field does
    // not write to the draft.
    editor_->setPlainText(toQString(context_.draft->prompt.get()));
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] { setPromptFromEditor(); });
    connect(editor_, &AIPromptEditor::submitted, this, [this] { model_->runIfPossible(); });
    column->addWidget(editor_);

    errorLine_ = makeTextLabel({}, Palette::systemFont(10), QColor(0xFF, 0x45, 0x3A), this);
    errorLine_->setObjectName("AIErrorLine");
    errorLine_->setTextFormat(Qt::PlainText);
    errorLine_->setWordWrap(true);
    errorLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(errorLine_);

    // Without examples no row is made and examplesRow_ stays null, which exampleChips() checks
    // for.
    if (!given.examples.empty()) {
        FlowLayout* flow = nullptr;
        examplesRow_ = chipSection(AIActionTabModel::examplesTitle(), flow, this);
        for (const AIPromptExample& example : given.examples) {
            auto* chip = new PromptChip(toQString(example.label), PromptChip::Look::filled, QWIDGETSIZE_MAX,
                                        flow->parentWidget());
            // The chip shows the label but chooses the value, which the closure holds as its own
            // copy. The focus then goes to the editor, so the user can go on typing or press
            // Return.
            connect(chip, &QAbstractButton::clicked, this, [this, value = example.value] {
                model_->choose(value);
                editor_->setFocus();
            });
            flow->addWidget(chip);
        }
        column->addWidget(examplesRow_);
    }
    // Made even when there are no recent prompts, since the list can fill while the tab is open;
    // refresh() hides the row while it is empty.
    recentsRow_ = chipSection(AIActionTabModel::recentTitle(), recentsFlow_, this);
    column->addWidget(recentsRow_);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    warning_ = new SymbolTextLabel({QStringLiteral("exclamationmark.triangle.fill"), 10, {}, Palette::systemFont(10),
                                    QColor(0xFF, 0x9F, 0x0A), 4},
                                   {}, this);
    footer->addWidget(warning_);
    footer->addStretch(1);
    jobCount_ = makeTextLabel({}, Palette::monospacedDigitFont(10), Palette::secondary(), this);
    footer->addWidget(jobCount_);
    stop_ = new SymbolTextButton({QStringLiteral("stop.fill"), 9, tr("Stop"), Palette::systemFont(11),
                                  QColor(0xFF, 0x45, 0x3A), 4},
                                 QMargins(8, 3, 8, 3), this);
    connect(stop_, &QAbstractButton::clicked, this, [this] { model_->stop(); });
    footer->addWidget(stop_);
    primary_ = new AIPrimaryButton(this);
    connect(primary_, &QAbstractButton::clicked, this, [this] { model_->runIfPossible(); });
    footer->addWidget(primary_);
    column->addLayout(footer);

    AIDraftState& draft = *context_.draft;
    // Takes a value of whichever type is observed and ignores it, because refresh() reads the
    // current state itself.
    const auto refreshAll = [this](const auto&) { refresh(); };
    observeValue(this, draft.prompt, [this](const std::string& prompt) {
        // Two checks guard the editor. The flag skips changes that began in the editor, and the
        // comparison skips equal text; without them setPlainText would throw the cursor to the
        // start while the user types.
        if (!syncingPrompt_ && editor_->toPlainText().toStdString() != prompt) {
            // setPlainText emits textChanged at once, which calls setPromptFromEditor(); the flag
            // makes that call return without writing the same text to the draft again.
            syncingPrompt_ = true;
            editor_->setPlainText(toQString(prompt));
            editor_->moveCursor(QTextCursor::End);
            syncingPrompt_ = false;
        }
        refresh();
    });
    observeValue(this, draft.pendingAnswer, refreshAll);
    observeValue(this, draft.isRouting, refreshAll);
    observeValue(this, draft.routingError, refreshAll);
    observeValue(this, draft.routingStatus, refreshAll);
    observeValue(this, draft.didCompleteMutation, refreshAll);
    observeValue(this, draft.didAnswerQuestion, refreshAll);
    observeValue(this, draft.localJobCount, refreshAll);
    observeValue(this, context_.keyState->configuredProviders, refreshAll);
    observeValue(this, context_.keyState->activeProvider, refreshAll);
    // The chips are rebuilt before refresh() decides whether their row shows.
    observeValue(this, context_.recents->prompts, [this](const auto&) {
        rebuildRecents();
        refresh();
    });
    rebuildRecents();
    refresh();
}

AIActionTab::~AIActionTab() = default;

// The way from the editor to the draft. The flag is held during the assignment so that a prompt
// observer called by it leaves the editor and its cursor alone. When the draft is filling the
// editor, the flag is already set and nothing is written.
void AIActionTab::setPromptFromEditor() {
    if (syncingPrompt_) {
        return;
    }
    syncingPrompt_ = true;
    context_.draft->prompt = editor_->toPlainText().toStdString();
    syncingPrompt_ = false;
}

std::vector<QAbstractButton*> AIActionTab::exampleChips() const {
    std::vector<QAbstractButton*> chips;
    if (examplesRow_ != nullptr) {
        for (auto* chip : examplesRow_->findChildren<PromptChip*>()) {
            chips.push_back(chip);
        }
    }
    return chips;
}

std::vector<QAbstractButton*> AIActionTab::recentChips() const {
    std::vector<QAbstractButton*> chips;
    for (auto* chip : recentsRow_->findChildren<PromptChip*>()) {
        chips.push_back(chip);
    }
    return chips;
}

void AIActionTab::rebuildRecents() {
    // takeAt() removes the item from the layout and hands it to the caller. A layout item does not
    // own its widget, so the chip and the item are deleted separately; a chip left behind would
    // stay visible under the inner widget.
    while (QLayoutItem* item = recentsFlow_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const std::string& prompt : context_.recents->prompts.get()) {
        auto* chip = new PromptChip(toQString(prompt), PromptChip::Look::outlined, 200, recentsFlow_->parentWidget());
        // prompt is captured by value: the loop variable refers to an entry of the list, which is
        // replaced when the recents change.
        connect(chip, &QAbstractButton::clicked, this, [this, prompt] {
            model_->choose(prompt);
            editor_->setFocus();
        });
        recentsFlow_->addWidget(chip);
    }
}

// Brings every changing part of the tab in line with the draft, recents and model. It only reads
// them and can be called at any time after the widgets exist. Absent values become empty texts in
// hidden widgets, so no old answer or error lingers there.
void AIActionTab::refresh() {
    const AIDraftState& draft = *context_.draft;
    const auto& answer = draft.pendingAnswer.get();
    answerCard_->setVisible(answer.has_value());
    answerText_->setText(toQString(answer.value_or("")));
    errorLine_->setVisible(draft.routingError.get().has_value());
    errorLine_->setText(toQString(model_->errorLine().value_or("")));
    recentsRow_->setVisible(!context_.recents->prompts.get().empty());

    const auto warning = model_->providerWarning();
    warning_->setVisible(warning.has_value());
    if (warning) {
        // Starts from a copy of the label's content, so the symbol, font and colour set in the
        // constructor stay and only the text changes.
        SymbolText content = warning_->content();
        content.text = toQString(*warning);
        warning_->setContent(content);
    }
    const bool localControls = model_->showsLocalRunControls();
    stop_->setVisible(localControls);
    const auto count = model_->jobCountText();
    jobCount_->setVisible(count.has_value());
    jobCount_->setText(toQString(count.value_or("")));
    // primary_ is declared as a plain QAbstractButton because the real class is local to this
    // source file. The constructor assigns it nothing but an AIPrimaryButton, on which this cast
    // relies.
    static_cast<AIPrimaryButton*>(primary_)->present(model_->primaryButton());
}

}  // namespace vantrel

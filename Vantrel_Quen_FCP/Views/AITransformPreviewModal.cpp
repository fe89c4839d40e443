/*
 * Lists a batch of AI rewrites grouped by clip and lets the user tick which ones to keep. The
 * modal builds its widgets once, from the items the batch holds at construction; later changes to
 * the items or the running flag arrive through refresh(), which updates rows, block boxes, badges,
 * summary and Apply in place. Ticks travel the other way, from a box into the batch, so
 * programmatic updates block signals to keep them from echoing back. Widgets and data are matched
 * by position alone: rows by item index, block widgets by group order, so the batch must keep its
 * order while the modal lives.
 */
#include "Vantrel_Quen_FCP/Views/AITransformPreviewModal.hpp"

#include "Platform/UI/ObserveValue.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Symbols.hpp"
#include "Platform/UI/ActivitySpinner.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVPanel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVStatusColors.hpp"
#include "Vantrel_Quen_FCP/SharedControls/ScrollShadowView.hpp"
#include "Vantrel_Quen_FCP/SharedControls/TintedCheckBox.hpp"
#include "Vantrel_Quen_FCP/TranscriptEditing/AITransformPreview.hpp"
#include "Vantrel_Quen_FCP/Views/DiffCountsBadge.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

namespace {

constexpr int kWidth = 640;
// Caps the list panel alone, so the header and footer keep their full height however many
// sentences the batch has.
constexpr int kListMaxHeight = 460;

// Returned without a parent; the layout it is added to gives it one. The colour goes into the
// palette, so the row's show() can later swap that one role.
QLabel* label(const QString& text, const QFont& font, const QColor& colour) {
    auto* shown = new QLabel(text);
    shown->setFont(font);
    QPalette colours = shown->palette();
    colours.setColor(QPalette::WindowText, colour);
    shown->setPalette(colours);
    return shown;
}

// Each line as rich text that keeps its blanks and line breaks as they are (rich text collapses
// them otherwise), so a changed blank is drawn with its tint like any changed letter.
QString html(const AIWordDiff::StyledText& text) {
    QString result = "<span style=\"white-space:pre-wrap\">";
    for (const auto& run : text) {
        // Escaped run by run, because the result is parsed as rich text: a less-than sign in a
        // transcript would otherwise start a tag and swallow words.
        const QString escaped = QString::fromStdString(run.text).toHtmlEscaped();
        switch (run.mark) {
            case AIWordDiff::StyledRun::Mark::none:
                result += escaped;
                break;
            case AIWordDiff::StyledRun::Mark::removed:
                // HexArgb writes the alpha into the colour name; the default form of name() drops
                // it, and the tint would cover the text at full strength.
                result += "<span style=\"background-color:" +
                          Palette::withOpacity(QVStatusColors::error(), 0.25).name(QColor::HexArgb) + "\">" + escaped +
                          "</span>";
                break;
            case AIWordDiff::StyledRun::Mark::inserted:
                result += "<span style=\"background-color:" +
                          Palette::withOpacity(QVStatusColors::success(), 0.25).name(QColor::HexArgb) + "\">" +
                          escaped + "</span>";
                break;
        }
    }
    return result + "</span>";
}

// The cast is unchecked, so the box must have been made as a TintedCheckBox, as the ones in this
// file are. Callers hold it as a plain QCheckBox because that is the type the header exposes.
void tintCheckbox(QCheckBox* checkbox, bool isCompound) {
    static_cast<TintedCheckBox*>(checkbox)->setTint(isCompound ? QVStatusColors::compoundAccent() : Palette::accent());
}

// A symbol drawn at the text size, in a colour.
class SymbolMark : public QLabel {
public:
    SymbolMark() { setFixedSize(11, 11); }
    void setSymbol(const char* name, const QColor& colour) {
        // Keeps the pointer, not a copy of the text, so the name must outlive the mark. The
        // callers here pass string literals.
        name_ = name;
        colour_ = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // A mark with no symbol yet draws nothing; a new row's status mark is in this state until
        // its first result or error.
        if (name_ == nullptr) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Symbols::paint(painter, name_, QRectF(rect()), colour_);
    }

private:
    const char* name_ = nullptr;
    QColor colour_;
};

}  // namespace

// Builds the row empty: tick, texts and visibility come from the first show(). The callback must
// be callable, as it is invoked without a check.
AITransformPreviewRow::AITransformPreviewRow(std::function<void(bool include)> onInclude, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(8);
    checkbox_ = new TintedCheckBox;
    checkbox_->setContentsMargins(0, 2, 0, 0);
    // The toggled signal also fires when code changes the tick, which is why show() blocks the
    // box's signals first.
    connect(checkbox_, &QCheckBox::toggled, this, [onInclude](bool on) { onInclude(on); });
    row->addWidget(checkbox_, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    before_ = label({}, Palette::systemFont(11), Palette::primary());
    after_ = label({}, Palette::systemFont(11), Palette::primary());
    note_ = label({}, Palette::systemFont(11), Palette::tertiary());
    for (auto* line : {before_, after_, note_}) {
        line->setWordWrap(true);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->addWidget(line);
    }
    // The text column takes all spare width, which pushes the badge and the status mark to the
    // right edge.
    row->addLayout(text, 1);
    row->addSpacing(6);
    counts_ = new DiffCountsBadge;
    row->addWidget(counts_, 0, Qt::AlignTop);
    auto* status = new SymbolMark;
    // Held as a QLabel because SymbolMark is local to this file; show() casts it back.
    status_ = status;
    row->addWidget(status_, 0, Qt::AlignTop);
    spinner_ = new ActivitySpinner(11);
    spinner_->startAnimation();
    row->addWidget(spinner_, 0, Qt::AlignTop);
}

// Puts the row in one of three states: result (tinted before and after lines), error (original
// sentence and message) or waiting (original sentence and spinner). It sets everything anew on
// each call, so a row may move between states in any order. The name hides QWidget::show(), so a
// call without arguments does not compile on this type.
void AITransformPreviewRow::show(const AITransformBatch::Item& item, bool isRunning) {
    {
        // Without the block, a tick changed here would run onInclude and write back into the batch
        // in the middle of a refresh.
        const QSignalBlocker quiet(checkbox_);
        checkbox_->setChecked(item.include);
    }
    checkbox_->setEnabled(item.alignedWords.has_value());
    tintCheckbox(checkbox_, item.isCompound);
    QPalette colours = before_->palette();
    if (item.resultText) {
        const auto [before, after] = AIWordDiff::render(item.originalText, *item.resultText);
        before_->setTextFormat(Qt::RichText);
        before_->setText(html(before));
        // Undoes the dimmer colour that the waiting branch gave this same label.
        colours.setColor(QPalette::WindowText, Palette::primary());
        before_->setPalette(colours);
        after_->setTextFormat(Qt::RichText);
        after_->setText(html(after));
        after_->setVisible(true);
        note_->setVisible(false);
        counts_->setCounts(AIWordDiff::changeCounts(item.originalText, *item.resultText));
        counts_->setVisible(true);
    } else {
        // Plain text matters here: the sentence is not escaped on this path, and the label may
        // still be in rich text mode from an earlier result.
        before_->setTextFormat(Qt::PlainText);
        before_->setText(QString::fromStdString(item.originalText));
        colours.setColor(QPalette::WindowText, Palette::secondary());
        before_->setPalette(colours);
        after_->setVisible(false);
        QPalette noteColours = note_->palette();
        if (item.error) {
            note_->setText(QString::fromStdString(*item.error));
            noteColours.setColor(QPalette::WindowText, QVStatusColors::error());
        } else {
            // Once the run has ended, an item with neither result nor error gets an empty note,
            // and the line below hides it so it leaves no gap.
            note_->setText(isRunning ? tr("Working\u2026") : QString());
            noteColours.setColor(QPalette::WindowText, Palette::tertiary());
        }
        note_->setPalette(noteColours);
        note_->setVisible(!note_->text().isEmpty());
        counts_->setVisible(false);
    }
    auto* status = static_cast<SymbolMark*>(status_);
    // There is no branch for a waiting item: an old symbol may stay set, but the mark is hidden
    // just below.
    if (item.error) {
        status->setSymbol("xmark.circle.fill", QVStatusColors::error());
    } else if (item.resultText) {
        status->setSymbol("checkmark.circle.fill", QVStatusColors::success());
    }
    // These two conditions are exact opposites, so one of mark and spinner shows at a time and
    // they share the same place in the row.
    status_->setVisible(item.error || item.resultText);
    spinner_->setVisible(!item.error && !item.resultText);
}

// The batch must not be null, since it is read while building. Both callbacks are called unchecked
// and must be callable.
AITransformPreviewModal::AITransformPreviewModal(std::shared_ptr<AITransformBatch> batch,
                                                 std::function<void()> onApply, std::function<void()> onDismiss,
                                                 QWidget* parent)
    : QWidget(parent), batch_(std::move(batch)), onApply_(std::move(onApply)), onDismiss_(std::move(onDismiss)) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);

    // Header: the instruction and the title, a spinner while the answers come in.
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    auto* sparkles = new SymbolMark;
    sparkles->setFixedSize(13, 13);
    sparkles->setSymbol("sparkles", Palette::accent());
    header->addWidget(sparkles);
    QFont instructionFont = Palette::systemFont(12, QFont::Medium);
    instructionFont.setItalic(true);
    auto* instruction = label({}, instructionFont, Palette::accent());
    const QString quoted = QString("\u201C%1\u201D").arg(QString::fromStdString(batch_->instruction()));
    // Cut to 360 pixels with an ellipsis so a long instruction cannot push out the title; the
    // tooltip keeps the whole text.
    instruction->setText(QFontMetrics(instructionFont).elidedText(quoted, Qt::ElideRight, 360));
    instruction->setToolTip(quoted);
    header->addWidget(instruction);
    header->addStretch(1);
    auto* title = label(tr("AI Transform Preview"), Palette::systemFont(15), Palette::secondary());
    title->setContentsMargins(4, 0, 4, 0);
    header->addWidget(title);
    spinner_ = new ActivitySpinner(12);
    spinner_->startAnimation();
    header->addWidget(spinner_);
    column->addLayout(header);

    // The list, or a line when the selection had no sentence.
    const auto& items = batch_->items.get();
    // Decided once, at construction. In the empty case rows_ and the block vectors stay empty, and
    // the loops in refresh() do nothing.
    if (items.empty()) {
        auto* none = label(tr("No transcribed clips in selection."), Palette::systemFont(12), Palette::secondary());
        none->setContentsMargins(0, 8, 0, 8);
        column->addWidget(none);
    } else {
        auto* list = new QWidget;
        auto* blocks = new QVBoxLayout(list);
        blocks->setContentsMargins(12, 12, 12, 12);
        blocks->setSpacing(12);
        // One slot per item, filled by item index and not in visiting order: a group holding items
        // 0 and 2 fills slots 0 and 2. The groups must cover every item, because refresh() calls
        // each slot without a null check.
        rows_.resize(items.size());
        for (const auto& group : AITransformPreview::clipGroups(items)) {
            auto* block = new QVBoxLayout;
            block->setSpacing(6);
            auto* blockHeader = new QHBoxLayout;
            blockHeader->setSpacing(8);
            auto* all = new TintedCheckBox;
            tintCheckbox(all, group.isCompound);
            // The clicked signal comes from the user and not from setChecked(), so refresh()
            // cannot trigger a block change. The group is captured by value because the list it
            // comes from is a temporary of this loop.
            connect(all, &QCheckBox::clicked, this, [this, group](bool on) {
                AITransformPreview::setBlockIncluded(*batch_, group, on);
            });
            // Pushed in step with blockCounts_ below, so one index serves both vectors.
            blockCheckboxes_.push_back(all);
            blockHeader->addWidget(all);
            blockHeader->addWidget(label(QString::fromStdString(group.clipName), Palette::systemFont(12, QFont::DemiBold),
                                         Palette::primary()));
            auto* count = label(QString::number(group.itemIndices.size()), Palette::systemFont(10, QFont::Medium),
                                Palette::secondary());
            count->setContentsMargins(6, 1, 6, 1);
            count->setStyleSheet(QString("background-color:%1; border-radius:7px;")
                                     .arg(Palette::withOpacity(Palette::secondary(), 0.15).name(QColor::HexArgb)));
            blockHeader->addWidget(count);
            blockHeader->addStretch(1);
            auto* counts = new DiffCountsBadge;
            blockCounts_.push_back(counts);
            blockHeader->addWidget(counts);
            block->addLayout(blockHeader);
            auto* sentences = new QVBoxLayout;
            sentences->setContentsMargins(24, 0, 0, 0);
            sentences->setSpacing(4);
            for (const auto position : group.itemIndices) {
                auto* row = new AITransformPreviewRow(
                    [this, position](bool include) { batch_->setInclude(position, include); });
                rows_[position] = row;
                sentences->addWidget(row);
            }
            block->addLayout(sentences);
            blocks->addLayout(block);
        }
        blocks->addStretch(1);
        auto* scroll = new ScrollShadowView(list, 20, 0);
        auto* panel = qvPanel(scroll, 12);
        panel->setMaximumHeight(kListMaxHeight);
        column->addWidget(panel, 1);
    }

    // Footer: the summary, Cancel and Apply.
    auto* footer = new QHBoxLayout;
    summary_ = label({}, Palette::systemFont(Palette::kCaptionFontSize), Palette::secondary());
    footer->addWidget(summary_);
    footer->addStretch(1);
    cancel_ = new QPushButton(tr("Cancel"));
    connect(cancel_, &QPushButton::clicked, this, [this] { onDismiss_(); });
    footer->addWidget(cancel_);
    apply_ = new QPushButton(tr("Apply"));
    apply_->setDefault(true);
    connect(apply_, &QPushButton::clicked, this, [this] { onApply_(); });
    footer->addWidget(apply_);
    column->addLayout(footer);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(qvPanel(content, 12));
    setFixedWidth(kWidth);
    // Lets the modal itself hold the keyboard focus, which keyPressEvent() needs to see Escape and
    // Return before any control inside is clicked.
    setFocusPolicy(Qt::StrongFocus);

    // Observing starts last because refresh() touches widgets made throughout the constructor. The
    // direct call after it does the first fill.
    observeValue(this, batch_->items, [this](const auto&) { refresh(); });
    observeValue(this, batch_->isRunning, [this](const auto&) { refresh(); });
    refresh();
}

void AITransformPreviewModal::refresh() {
    const auto& items = batch_->items.get();
    const bool running = batch_->isRunning.get();
    spinner_->setVisible(running);
    // Bounded by both sizes, so a batch whose item count has changed leaves surplus rows untouched
    // and never reads past the end.
    for (std::size_t i = 0; i < rows_.size() && i < items.size(); ++i) {
        rows_[i]->show(items[i], running);
    }
    // Grouped again from the current items. Group g must still be the clip that box g was built
    // for, which holds while the items keep their order and clips.
    const auto groups = AITransformPreview::clipGroups(items);
    for (std::size_t g = 0; g < groups.size() && g < blockCheckboxes_.size(); ++g) {
        const auto state = AITransformPreview::blockState(items, groups[g]);
        auto* all = blockCheckboxes_[g];
        const QSignalBlocker quiet(all);
        all->setChecked(state.all);
        all->setEnabled(state.enabled);
        // A mixed block shows its box at half strength.
        static_cast<TintedCheckBox*>(all)->setFaded(state.mixed);
        const auto counts = AITransformPreview::groupChangeCounts(items, groups[g]);
        blockCounts_[g]->setCounts(counts);
        // The badge goes when nothing changed: 0 added and 2 removed shows it, 0 and 0 hides it.
        blockCounts_[g]->setVisible(counts.added >= 1 || counts.removed >= 1);
    }
    summary_->setText(QString::fromStdString(AITransformPreview::summaryText(AITransformPreview::summary(items))));
    // This enabled state is also the gate for the Return key, so the rule is asked in one place.
    apply_->setEnabled(AITransformPreview::canApply(*batch_));
}

// Also receives keys that a focused child ignored, so Escape works after a click on a checkbox.
void AITransformPreviewModal::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        onDismiss_();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        if (apply_->isEnabled()) {
            onApply_();
        }
        // Return is consumed even while Apply is disabled, so it does not travel on to the widgets
        // behind the modal.
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace vantrel

/*
 * Turns the state of the shared AudioModelManager and the text of a search field into a list of
 * clickable language rows. AudioLanguagePickerModel computes what to show, refresh() puts it on
 * screen, and the switch and the rows pass the user's choice back towards the manager, whose
 * observed values call refresh() again. The rows are painted by hand and are replaced only when
 * the computed list differs from the one last shown. refresh() touches nearly every widget, so the
 * constructor connects the observers and makes the first call after building them all.
 */
#include "Vantrel_Quen_FCP/Views/AudioLanguagePickerView.hpp"

#include "Platform/UI/LayoutItems.hpp"
#include "Platform/UI/ObserveValue.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "Vantrel_Quen_FCP/Captions/ProfanityFilter.hpp"
#include "Vantrel_Quen_FCP/SharedControls/CapsuleToggle.hpp"
#include "Vantrel_Quen_FCP/SharedControls/InfoBadge.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVPanel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVStatusColors.hpp"
#include "Vantrel_Quen_FCP/SharedControls/ScrollShadowView.hpp"
#include "Vantrel_Quen_FCP/Views/SetupLockOverlay.hpp"
#include "Vantrel_Quen_FCP/Views/SetupPanelHeader.hpp"
#include "Vantrel_Quen_FCP/Views/SetupPickerRow.hpp"

#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vantrel {

namespace {

using Row = AudioLanguagePickerModel::Row;

// One language: dot, name, the profanity badge and the code in capitals in a 24-point column,
// all drawn at 35 % when the chosen model cannot take the language.
class LanguageRow : public SetupPickerRow {
public:
    // A row without a language code leaves code_ empty, which paintEvent() takes to mean that
    // there is no code column and that its space goes to the name.
    LanguageRow(const Row& row, QWidget* parent)
        : SetupPickerRow(QString::fromStdString(row.id()), row.selected, row.disabled, parent),
          name_(toQString(row.name)),
          code_(row.code ? toQString(*row.code).toUpper() : QString()),
          badge_(InfoBadge::look(QObject::tr("Profanity"), QStringLiteral("exclamationmark.bubble.fill"),
                                 QVStatusColors::success())),
          hasBadge_(row.hasProfanityList) {
        // paintEvent() trims 6 points at the top and bottom, so 28 leaves 16 points for the text
        // and the badge.
        setFixedHeight(28);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        // The base class paints first, so whatever it draws lies under the text. The opacity set
        // below belongs to this painter and does not fade the base drawing.
        SetupPickerRow::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isDisabled() ? 0.35 : 1.0);
        // The content rectangle is used up from the right: the code takes its column, the badge
        // takes its width, and the name gets what is left. The order of the blocks below is
        // therefore the order on screen from right to left.
        QRect content = rect().adjusted(kContentLeft, 6, -8, -6);
        if (!code_.isEmpty()) {
            // QRect::right() is left + width - 1, hence the + 1. With a right edge of 199 the
            // column covers 176 to 199, and the content then ends at 168.
            const QRect code(content.right() - 24 + 1, content.top(), 24, content.height());
            painter.setFont(Palette::monospacedDigitFont(10));
            painter.setPen(Palette::tertiary());
            painter.drawText(code, Qt::AlignRight | Qt::AlignVCenter, code_);
            content.setRight(code.left() - 8);
        }
        if (hasBadge_) {
            const QSize size = InfoBadge::sizeFor(badge_);
            // Continuing that example, a badge 60 wide covers 109 to 168, and the name must end at
            // 101.
            const QRect badge(content.right() - size.width() + 1, content.center().y() - size.height() / 2,
                              size.width(), size.height());
            InfoBadge::paint(painter, badge, badge_);
            content.setRight(badge.left() - 8);
        }
        painter.setFont(Palette::systemFont(12, isSelected() ? QFont::Medium : QFont::Normal));
        painter.setPen(Palette::primary());
        painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(name_, Qt::ElideRight, content.width()));
    }

private:
    // Kept at full length, because the room for it depends on the row's width at the time of
    // painting.
    QString name_;
    QString code_;
    SymbolText badge_;
    bool hasBadge_;
};

}  // namespace

AudioLanguagePickerView::AudioLanguagePickerView(std::shared_ptr<AudioModelManager> manager, const QString& search,
                                                 QWidget* parent)
    : QWidget(parent), manager_(std::move(manager)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    translate_ = new CapsuleToggle(tr("Translate to English"), QStringLiteral("translate"));
    connect(translate_, &QAbstractButton::toggled, this, [this](bool on) { manager_->translateToEnglish = on; });
    column->addLayout(makeSetupPanelHeader(tr("Language"), translate_));

    auto* body = new QWidget;
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    search_ = new QLineEdit(search);
    search_->setPlaceholderText(tr("Search"));
    search_->setFont(Palette::systemFont(12));
    search_->setFrame(false);
    // The line under the field uses the palette's secondary colour at alpha 38 of 255, about 15 %.
    search_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; padding: 8px; "
                                          "border-bottom: 1px solid rgba(%1, %2, %3, 38); }")
                               .arg(Palette::secondary().red())
                               .arg(Palette::secondary().green())
                               .arg(Palette::secondary().blue()));
    connect(search_, &QLineEdit::textChanged, this, [this] { refresh(); });
    bodyColumn->addWidget(search_);
    list_ = new QWidget;
    listColumn_ = new QVBoxLayout(list_);
    listColumn_->setContentsMargins(6, 6, 6, 6);
    listColumn_->setSpacing(0);
    scroll_ = new ScrollShadowView(list_, 20, 0);
    bodyColumn->addWidget(scroll_, 1);
    auto* panel = new QVPanel(body, 12);
    column->addWidget(panel, 1);
    lock_ = new SetupLockOverlay(tr(AudioLanguagePickerModel::kLockMessage), panel, 12, 4);

    // The published value is ignored, since refresh() reads everything it needs from the manager
    // again.
    const auto refreshLater = [this](const auto&) { refresh(); };
    observeValue(this, manager_->selectedModel, refreshLater);
    observeValue(this, manager_->selectedLanguage, refreshLater);
    observeValue(this, manager_->translateToEnglish, refreshLater);
    refresh();
}

std::vector<SetupPickerRow*> AudioLanguagePickerView::rows() const {
    return layoutWidgets<SetupPickerRow>(*listColumn_);
}

void AudioLanguagePickerView::refresh() {
    const auto shown = AudioLanguagePickerModel::present(*manager_, search_->text().toStdString(),
                                                         availableProfanityLanguages());
    translate_->setVisible(shown.showsTranslateToggle);
    translate_->setEnabled(!shown.translateDisabled);
    {
        // setChecked() emits toggled when the state changes, and the handler from the constructor
        // would write the value back to the manager in the middle of a refresh. The blocker keeps
        // this a one-way update.
        const QSignalBlocker quiet(translate_);
        translate_->setChecked(manager_->translateToEnglish.get());
    }
    search_->setEnabled(!shown.englishOnlyLock);
    lock_->setVisible(shown.englishOnlyLock);
    // Keeps the lock above its sibling widgets, so that it covers the list when it is visible.
    lock_->raise();

    // Most changes (the switch, a model of the same kind) leave the rows as they were.
    if (shownRows_ && *shownRows_ == shown.rows) {
        return;
    }
    // Remembered before the rows are built, so the next refresh compares against what is on
    // screen. The optional is empty until the first call, which therefore builds the list even
    // when there are no rows.
    shownRows_ = shown.rows;
    // A click on a row can lead back here while that row's own handler is still running, so the
    // old rows must not be destroyed on the spot.
    clearLayoutLater(*listColumn_);
    for (const auto& row : shown.rows) {
        auto* widget = new LanguageRow(row, list_);
        // The row is captured by value because the computed list ends with this call.
        widget->onClick = [this, row] { AudioLanguagePickerModel::choose(*manager_, row); };
        listColumn_->addWidget(widget);
        // The list comes on screen with the chosen row in the middle; later changes do not scroll.
        if (!scrollTargetSet_ && row.id() == shown.scrollTargetID) {
            // When the target is not among the rows, the flag stays false and a later rebuild can
            // still set it.
            scroll_->setScrollTarget(widget);
            scrollTargetSet_ = true;
        }
    }
    // The stretch takes up the spare height, so a short list stays at the top.
    listColumn_->addStretch(1);
}

}  // namespace vantrel

/*
 * Builds the header row of a transcribed clip and connects its controls to the callbacks in
 * `actions_`. The clip's options decide at construction which controls exist, and the pointers of
 * the others stay null. The selection is not stored here: the checkbox reads the owner's set,
 * changes one index and hands the set back. SRT files come in either through the import button and
 * badge menu or through a drop, where `dragEnterEvent` decides whether the drag is accepted and
 * `handleDrop` picks the files.
 */
#include "Vantrel_Quen_FCP/Views/TranscribedClipHeader.hpp"

#include "Platform/UI/LocalFileNames.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Popover.hpp"
#include "Platform/UI/SymbolTextButton.hpp"
#include "Vantrel_Quen_FCP/SharedControls/InfoBadge.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVStatusColors.hpp"
#include "Vantrel_Quen_FCP/SharedControls/TintedCheckBox.hpp"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// Makes an `InfoBadge` clickable by wrapping it in a button. The badge ignores the mouse so that
// clicks reach the button beneath, and it draws itself as a child. `paintEvent` is empty because
// `QAbstractButton` requires an override and the button has no look of its own.
class BadgeButton : public QAbstractButton {
public:
    explicit BadgeButton(InfoBadge* badge) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(badge);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {}
};

// Expands horizontally, so each menu row fills the column and can be clicked across its width.
SymbolTextButton* menuButton(const QString& symbol, const QString& label, const QColor& colour) {
    auto* button = new SymbolTextButton(SymbolText{symbol, 11, label, Palette::systemFont(11), colour, 6},
                                        QMargins(6, 4, 6, 4));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

}  // namespace

TranscribedClipHeader::TranscribedClipHeader(Options options, Actions actions, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), actions_(std::move(actions)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* checkbox = new TintedCheckBox(options_.clipName);
    checkbox->setFont(Palette::systemFont(12, QFont::DemiBold));
    checkbox->setLabelColour(options_.isProjectWide ? Palette::accent() : Palette::secondary());
    // Project-wide wins over compound: with both flags set the tint is the accent colour, and only
    // a compound clip that is not project-wide gets the compound colour.
    checkbox->setTint(options_.isProjectWide || !options_.isCompound ? Palette::accent()
                                                                      : QVStatusColors::compoundAccent());
    checkbox_ = checkbox;
    const auto index = static_cast<std::int64_t>(options_.clipIndex);
    // Set before `toggled` is connected, so showing the initial state does not write the selection
    // back. Without a `selection` callback the box starts unchecked.
    checkbox_->setChecked(actions_.selection && actions_.selection().count(index) > 0);
    connect(checkbox_, &QCheckBox::toggled, this, [this, index](bool on) {
        if (!actions_.selection || !actions_.setSelection) {
            return;
        }
        // Reads the set afresh on each toggle, so changes made elsewhere since construction are
        // kept. With index 7 and a current set of {1, 4}, ticking hands back {1, 4, 7} and
        // unticking later removes only the 7.
        auto selection = actions_.selection();
        if (on) {
            selection.insert(index);
        } else {
            selection.erase(index);
        }
        actions_.setSelection(std::move(selection));
    });
    layout->addWidget(checkbox_);
    layout->addStretch(1);

    // Cue rows get no import button; their replace action sits in the badge's menu instead.
    if (!options_.isFromSRT && actions_.importSRT) {
        auto* import = new SymbolTextButton(SymbolText{{}, 11, tr("Import SRT"), Palette::systemFont(11),
                                                       Palette::secondary(), 0},
                                            QMargins(2, 2, 2, 2));
        connect(import, &QAbstractButton::clicked, this, [this] { actions_.importSRT(); });
        import_ = import;
        layout->addWidget(import_);
    }
    if (options_.isFromSRT) {
        srtBadge_ = new BadgeButton(new InfoBadge("SRT", "text.quote", QVStatusColors::warning()));
        connect(srtBadge_, &QAbstractButton::clicked, this, [this] { openSRTMenu(); });
        layout->addWidget(srtBadge_);
    }
    if (options_.containsProfanity) {
        profanity_ = new InfoBadge(tr("Profanity"), "exclamationmark.bubble.fill", QVStatusColors::error());
        layout->addWidget(profanity_);
    }
    setAcceptDrops(true);
}

// The popover is kept after it closes, so its visibility, not just the pointer, tells whether the
// menu is open.
Popover* TranscribedClipHeader::srtMenu() const { return menu_ && menu_->isVisible() ? menu_ : nullptr; }

// Creates the popover once but builds new content at each opening, with a row only for an action
// that is set.
void TranscribedClipHeader::openSRTMenu() {
    if (!menu_) {
        menu_ = new Popover(this);
    }
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(2);
    content->setFixedWidth(180);
    // Each choice closes the menu first, then acts.
    const auto choose = [this](const std::function<void()>& action) {
        menu_->hide();
        if (action) {
            action();
        }
    };
    if (actions_.importSRT) {
        auto* replace = menuButton("arrow.triangle.2.circlepath", tr("Replace SRT"), Palette::primary());
        // `choose` is captured by value because the click comes after this function has returned;
        // its own capture is just `this`.
        connect(replace, &QAbstractButton::clicked, this, [this, choose] { choose(actions_.importSRT); });
        column->addWidget(replace);
    }
    if (actions_.deleteSRT) {
        auto* remove = menuButton("trash", tr("Delete SRT"), QVStatusColors::error());
        connect(remove, &QAbstractButton::clicked, this, [this, choose] { choose(actions_.deleteSRT); });
        column->addWidget(remove);
    }
    menu_->setContent(content);
    menu_->showAnchored(srtBadge_, Popover::ArrowEdge::top);
}

// The timers use this header as their context, so an import still pending when the header is
// destroyed is not run. Each timer holds its own copy of the path, as the URL list may be gone by
// then.
bool TranscribedClipHeader::handleDrop(const QList<QUrl>& urls) {
    if (!actions_.importSRTFromFile) {
        return false;
    }
    for (const auto& url : urls) {
        if (!url.isLocalFile()) {
            continue;
        }
        const std::filesystem::path file = localPath(url.toLocalFile());
        // Only the last extension counts, in lower case: "Talk.SRT" passes, while "talk.srt.txt"
        // yields ".txt" and is skipped.
        if (QString::fromStdString(file.extension().string()).toLower() != ".srt") {
            continue;
        }
        // Handed over on the next turn of the main loop, one file after another into this clip.
        QTimer::singleShot(0, this, [this, file] { actions_.importSRTFromFile(file); });
    }
    return true;
}

void TranscribedClipHeader::paintEvent(QPaintEvent*) {
    if (!dropTargeted_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 2, 2);
    painter.fillPath(shape, Palette::withOpacity(Palette::accent(), 0.12));
}

// Checks only that the drag carries URLs; file types are sorted out at the drop. A drag that is
// not accepted here brings no later leave or drop event, so the highlight is set only together
// with the acceptance.
void TranscribedClipHeader::dragEnterEvent(QDragEnterEvent* event) {
    if (actions_.importSRTFromFile && event->mimeData()->hasUrls()) {
        dropTargeted_ = true;
        update();
        event->acceptProposedAction();
    }
}

void TranscribedClipHeader::dragLeaveEvent(QDragLeaveEvent*) {
    dropTargeted_ = false;
    update();
}

void TranscribedClipHeader::dropEvent(QDropEvent* event) {
    // Qt sends no leave event after a drop, so the highlight has to be cleared here too, whether
    // or not the URLs are taken.
    dropTargeted_ = false;
    update();
    if (handleDrop(event->mimeData()->urls())) {
        event->acceptProposedAction();
    }
}

}  // namespace vantrel

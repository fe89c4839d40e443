/*
 * Shows the model catalogue from the store and passes the user's actions back to it. The view
 * observes five store values, and a change in one of them runs rebuildRows(), which replaces the
 * whole list with rows made from LocalModelsRules. A row is a snapshot that never updates itself:
 * its controls only call the store, and the effect comes back through the observers as new rows.
 * Showing and hiding the view starts and stops the store's helper sync, and syncing_ keeps those
 * calls paired.
 */
#include "VantrelAI/UI/LocalModelsView.hpp"

#include "Platform/UI/LayoutItems.hpp"
#include "Platform/UI/ObserveValue.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/SymbolText.hpp"
#include "Platform/UI/SymbolTextButton.hpp"
#include "Platform/UI/Symbols.hpp"
#include "Platform/UI/TintedPanel.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "VantrelAI/Providers/LocalModelStore.hpp"
#include "VantrelAI/Providers/QVAIEngine.hpp"
#include "VantrelAI/UI/AIPanelColors.hpp"
#include "VantrelAI/UI/AIPillBadge.hpp"

#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

namespace vantrel {

namespace {

const QColor kGreen(0x30, 0xD1, 0x58);

// The notice that the helper program is missing: the box, the title and what it is for.
class EngineNotice : public QWidget {
public:
    explicit EngineNotice(QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(8);
        // Keeps the symbol level with the title when the explanation wraps onto more lines.
        row->setAlignment(Qt::AlignTop);
        const QColor accent = Palette::accent();
        row->addWidget(new SymbolTextLabel({QStringLiteral("shippingbox.fill"), 12, {}, {}, accent, 0}, {}, this), 0,
                       Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(makeWrappingTextLabel(toQString(LocalModelsRules::engineNoticeTitle()),
                                           Palette::systemFont(11, QFont::Medium), accent, this));
        texts->addWidget(makeWrappingTextLabel(toQString(LocalModelsRules::engineNoticeExplanation()),
                                           Palette::systemFont(9), Palette::withOpacity(accent, 0.75), this));
        row->addLayout(texts, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintTintedPanel(painter, QRectF(rect()), Palette::accent(), 6);
    }
};

}  // namespace

// Lays out one state of one model. The row data is copied into row_, but the store is kept by
// reference and must outlive the row, because the click handlers use it later. Controls that the
// state does not show are never created, so their pointers stay null.
LocalModelRow::LocalModelRow(const LocalModelsRules::Row& row, double progress, LocalModelStore& store, QWidget* parent)
    : QWidget(parent), row_(row), store_(store) {
    auto* layout = new QHBoxLayout(this);
    // 8 before the dot, 6 for the dot and 10 after it put the text at x = 24. paintEvent() draws
    // the dot at x = 8 with width 6, so the two places must change together.
    layout->setContentsMargins(8 + 6 + 10, 7, 8, 7);  // the status dot is painted in the left margin
    layout->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* name = makeTextLabel(toQString(row.model.displayName), Palette::systemFont(12, row.selected ? QFont::Medium : QFont::Normal),
                       row.downloaded ? Palette::primary() : AIPanelColors::secondaryText(), this);
    auto* blurb = makeTextLabel(toQString(row.model.blurb), Palette::systemFont(10), AIPanelColors::secondaryText(), this);
    for (QLabel* line : {name, blurb}) {
        // Ignoring the width hint lets a long name or blurb shrink with the row instead of forcing
        // the whole list wider.
        line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(line);
    }
    layout->addLayout(texts, 1);
    layout->addSpacing(8);

    if (row.downloading) {
        auto* bar = new QProgressBar(this);
        bar->setFixedWidth(56);
        bar->setFixedHeight(4);
        bar->setTextVisible(false);
        // A range of 0 to 0 makes QProgressBar show its busy animation, used when the fraction is
        // not determinate. Otherwise the bar counts in thousandths, so a progress of 0.425 becomes
        // 425 of 1000.
        bar->setRange(0, LocalModelsRules::isDeterminate(progress) ? 1000 : 0);
        bar->setValue(static_cast<int>(progress * 1000));
        layout->addWidget(bar);
        progressText_ = makeTextLabel(toQString(LocalModelsRules::progressText(progress)), Palette::monospacedDigitFont(9),
                              AIPanelColors::secondaryText(), this);
        layout->addWidget(progressText_);
        cancel_ = new SymbolTextButton({QStringLiteral("xmark.circle.fill"), 11, {}, {}, AIPanelColors::tertiaryText(), 0},
                                       {}, this);
        // No model is named here: the call applies to whatever the store is downloading.
        connect(cancel_, &QAbstractButton::clicked, this, [this] { store_.cancelDownload(); });
        layout->addWidget(cancel_);
        // A downloading row ends here, so it has neither badges nor a download control, and
        // download_ stays null.
        return;
    }
    auto* badges = new QVBoxLayout;
    badges->setSpacing(3);
    if (row.recommended) {
        badges->addWidget(new AIPillBadge(toQString(LocalModelsRules::recommendedBadge()), QStringLiteral("desktopcomputer"),
                                          kGreen, this),
                          0, Qt::AlignRight);
    }
    auto* pills = new QHBoxLayout;
    pills->setSpacing(4);
    pills->addWidget(new AIPillBadge(toQString(row.model.sizeDescription), QStringLiteral("internaldrive"),
                                     Palette::secondary(), this));
    pills->addWidget(new AIPillBadge(toQString(LocalModelsRules::memoryBadge(row.model.minRAMGB)),
                                     QStringLiteral("memorychip"), Palette::secondary(), this));
    badges->addLayout(pills);
    layout->addLayout(badges);
    // Offering a download and being able to start one are separate questions. A row that offers it
    // but cannot start it still shows the control, disabled and in the secondary colour.
    if (row.offersDownload()) {
        download_ = new SymbolTextButton({QStringLiteral("arrow.down.circle"), 10, toQString(LocalModelsRules::downloadTitle()),
                                          Palette::systemFont(10), row.canDownload() ? Palette::accent() : Palette::secondary(),
                                          3},
                                         {}, this);
        download_->setEnabled(row.canDownload());
        connect(download_, &QAbstractButton::clicked, this, [this] {
            // row_ does not change after construction, so this test agrees with the enabled state
            // set above.
            if (row_.canDownload()) {
                store_.download(row_.model.id);
            }
        });
        layout->addWidget(download_);
    }
}

// Draws the selection background first and the dot over it. Both depend only on row_.selected, so
// a download in progress does not change them.
void LocalModelRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (row_.selected) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(shape, Palette::withOpacity(Palette::accent(), 0.1));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(row_.selected ? Palette::accent() : Palette::withOpacity(Palette::secondary(), 0.3));
    // Centres the 6 high dot vertically: in a row 41 high its top is at 20.5 - 3 = 17.5. The
    // division by 2.0 keeps the half pixel that integer division would lose.
    painter.drawEllipse(QRectF(8, height() / 2.0 - 3, 6, 6));
}

void LocalModelRow::mouseReleaseEvent(QMouseEvent* event) {
    // Selecting on release, and only inside the row, lets the user press and then drag away to
    // change their mind. Rows that cannot be selected ignore the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && row_.canSelect()) {
        store_.select(row_.model.id);
    }
    QWidget::mouseReleaseEvent(event);
}

// Uses the same canSelect() test as a click, so a row has a menu exactly when it can be selected.
// The caller owns the returned menu, and must handle null.
std::unique_ptr<QMenu> LocalModelRow::makeContextMenu() {
    if (!row_.canSelect()) {
        return nullptr;
    }
    auto menu = std::make_unique<QMenu>(this);
    // Uninstalling is destructive: its item, the menu's only one, is drawn in the system red.
    const QColor red = AIPanelColors::destructive();
    QPalette colours = menu->palette();
    // Styles differ in the palette role they use for menu text, so all three get the red.
    for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
        colours.setColor(role, red);
    }
    menu->setPalette(colours);
    QAction* uninstall = menu->addAction(Symbols::icon("trash", red, 12), toQString(LocalModelsRules::uninstallTitle()));
    connect(uninstall, &QAction::triggered, this, [this] { store_.uninstall(row_.model.id); });
    return menu;
}

void LocalModelRow::contextMenuEvent(QContextMenuEvent* event) {
    if (auto menu = makeContextMenu()) {
        // exec() returns only once the menu has closed, so the local pointer keeps the menu alive
        // for as long as it is on screen.
        menu->exec(event->globalPos());
    }
}

// Builds the fixed parts from top to bottom and only then connects to the store. rebuildRows()
// uses listColumn_ and error_, so both must exist before the first observer or the direct call can
// run it.
LocalModelsView::LocalModelsView(AIPanelContext context, QWidget* parent) : QWidget(parent), context_(std::move(context)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->addWidget(makeTextLabel(toQString(LocalModelsRules::title()), Palette::systemFont(12, QFont::Medium),
                            AIPanelColors::secondaryText(), this),
                      0, Qt::AlignBaseline);
    header->addStretch(1);
    header->addWidget(makeTextLabel(toQString(LocalModelsRules::recommendedNote()), Palette::systemFont(9),
                            AIPanelColors::tertiaryText(), this),
                      0, Qt::AlignBaseline);
    column->addLayout(header);
    // Whether the helper is installed is read afresh each time the section is built.
    if (QVAIEngine::showInstallNotice()) {
        // notice_ stays null when no notice is due, and the list below is dimmed only when it is
        // set. Neither is looked at again during the life of this view.
        notice_ = new EngineNotice(this);
        column->addWidget(notice_);
    }
    list_ = new QWidget(this);
    listColumn_ = new QVBoxLayout(list_);
    listColumn_->setContentsMargins(0, 0, 0, 0);
    listColumn_->setSpacing(2);
    if (notice_ != nullptr) {
        // The effect halves the opacity of the list with all its rows, including rows added later.
        // It changes only the drawing: the rows still take clicks. The list owns the effect.
        auto* dimmed = new QGraphicsOpacityEffect(list_);
        dimmed->setOpacity(0.5);
        list_->setGraphicsEffect(dimmed);
    }
    column->addWidget(list_);
    error_ = makeWrappingTextLabel({}, Palette::systemFont(9), QColor(0xFF, 0x45, 0x3A), this);
    column->addWidget(error_);
    column->addWidget(
        makeWrappingTextLabel(toQString(LocalModelsRules::footer()), Palette::systemFont(9), AIPanelColors::tertiaryText(), this));

    LocalModelStore& store = *context_.localModels;
    // The changed value is ignored because rebuildRows() reads everything it needs from the store.
    // Each observed progress step therefore replaces all rows, so pointers from rows() should not
    // be kept.
    const auto rebuild = [this](const auto&) { rebuildRows(); };
    observeValue(this, store.downloadedModels, rebuild);
    observeValue(this, store.downloadingModel, rebuild);
    observeValue(this, store.downloadProgress, rebuild);
    observeValue(this, store.selectedModelID, rebuild);
    observeValue(this, store.lastError, rebuild);
    // Fills the list with the store's present state, without waiting for a change.
    rebuildRows();
}

LocalModelsView::~LocalModelsView() {
    // Covers a view destroyed while still shown. Once this destructor has finished, a hide event
    // can no longer reach the override below, so the sync has to be stopped here.
    if (syncing_) {
        context_.localModels->stopHelperSync();
    }
}

std::vector<LocalModelRow*> LocalModelsView::rows() const {
    return layoutWidgets<LocalModelRow>(*listColumn_);
}

void LocalModelsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The flag lets a repeated show event pass without a second start, so each start is matched by
    // one stop.
    if (!syncing_) {
        syncing_ = true;
        context_.localModels->startHelperSync();
    }
}

void LocalModelsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (syncing_) {
        syncing_ = false;
        context_.localModels->stopHelperSync();
    }
}

void LocalModelsView::rebuildRows() {
    // A rebuild can begin inside a row's own handler, as when select() changes the observed
    // selection. That handler still uses the row afterwards, so old rows must not be destroyed on
    // the spot.
    clearLayoutLater(*listColumn_);
    const LocalModelStore& store = *context_.localModels;
    for (const auto& row : LocalModelsRules::rows(store, context_.recommendedModelID)) {
        // Each row is handed the same progress, but only a downloading row uses it.
        listColumn_->addWidget(new LocalModelRow(row, store.downloadProgress.get(), *context_.localModels, list_));
    }
    const auto& failure = store.lastError.get();
    // Visibility follows whether an error is present, not its text, so the label takes no space in
    // the column once the store clears the error.
    error_->setVisible(failure.has_value());
    error_->setText(toQString(failure.value_or("")));
}

}  // namespace vantrel

/*
 * Shows the speech models as grouped rows and rebuilds the whole list whenever the installed
 * models, the running download, the terms engine or the choice changes. rebuild() gets the groups
 * and each row's state from AudioModelPickerModel and wires the clicks, downloads and menus to the
 * manager, whose published values then trigger the next rebuild. Download progress takes a shorter
 * path: showProgress() writes straight to the bar and label of the current list. The context menu
 * identifies its work by model id and entry text, and the row's state is looked up again when it
 * opens and when an entry is triggered.
 */
#include "Vantrel_Quen_FCP/Views/AudioModelPickerView.hpp"

#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/UI/LayoutItems.hpp"
#include "Platform/UI/ElidedLabel.hpp"
#include "Platform/UI/ObserveValue.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/SymbolTextButton.hpp"
#include "Platform/UI/Symbols.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/HelperText.hpp"
#include "Vantrel_Quen_FCP/SharedControls/InfoBadge.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVPanel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVStatusColors.hpp"
#include "Vantrel_Quen_FCP/SharedControls/ScrollShadowView.hpp"
#include "Vantrel_Quen_FCP/Views/SetupPanelHeader.hpp"
#include "Vantrel_Quen_FCP/Views/SetupPickerRow.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

using Picker = AudioModelPickerModel;

// The text is also the key by which triggerMenuEntry() finds an entry, so two items must not share
// one. Any item other than uninstall gets the download text; a further item would need its own
// branch here and in triggerMenuEntry().
QString menuText(Picker::MenuItem item) {
    return item == Picker::MenuItem::uninstall ? QObject::tr("Uninstall") : QObject::tr("Download Terms Engine");
}

QIcon symbolIcon(std::string_view symbol, const QColor& colour) {
    // At a device pixel ratio of 2, these 32 pixels make an icon of 16 points. The painter works
    // in points, so the 14-point square starting at 1 leaves a margin of 1 on each side.
    QPixmap pixmap(32, 32);
    pixmap.setDevicePixelRatio(2);
    // A new QPixmap has undefined contents, so it must be cleared before the symbol is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    Symbols::paint(painter, symbol, QRectF(1, 1, 14, 14), colour);
    return QIcon(pixmap);
}

}  // namespace

// The recommendation depends on the processor family and the physical memory, so it is worked out
// once and reused by each rebuild. Its initializer reads the member manager_, since the parameter
// has been moved from by then; this works because the class declares manager_ before
// recommendedModelID_, and that order must stay.
AudioModelPickerView::AudioModelPickerView(std::shared_ptr<AudioModelManager> manager, QWidget* parent)
    : QWidget(parent),
      manager_(std::move(manager)),
      recommendedModelID_(
          AudioModelManager::recommendedModelID(manager_->processorFamily(), ProcessInfo::physicalMemoryBytes())) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addLayout(makeSetupPanelHeader(tr("Model"), new HelperText(tr("Recommended is based on hardware"))));
    list_ = new QWidget;
    listColumn_ = new QVBoxLayout(list_);
    listColumn_->setContentsMargins(6, 6, 6, 6);
    listColumn_->setSpacing(2);
    scroll_ = new ScrollShadowView(list_, 20, 0);
    auto* panel = new QVPanel(scroll_, 12);
    panel->setMinimumHeight(200);
    column->addWidget(panel, 1);

    // The handler ignores the published value, because rebuild() reads the manager's current
    // state. The layout it fills exists by now, and the direct call at the end builds the first
    // list.
    const auto rebuildLater = [this](const auto&) { rebuild(); };
    observeValue(this, manager_->downloadedModels, rebuildLater);
    observeValue(this, manager_->downloadingModel, rebuildLater);
    observeValue(this, manager_->hasCtcModel, rebuildLater);
    observeValue(this, manager_->selectedModel, rebuildLater);
    // Progress only moves the bar: rebuilding would close an open menu many times a second.
    observeValue(this, manager_->downloadProgress, [this](double progress) { showProgress(progress); });
    rebuild();
}

std::vector<SetupPickerRow*> AudioModelPickerView::rows() const {
    return layoutWidgets<SetupPickerRow>(*listColumn_);
}

// Headers, rows and the note share one layout, so headers are picked out by the object name that
// rebuild() gives them. An item without a widget, such as the closing stretch, is skipped. The
// cast relies on that name being given to labels alone.
QStringList AudioModelPickerView::groupTitles() const {
    QStringList titles;
    for (int index = 0; index < listColumn_->count(); ++index) {
        if (auto* widget = listColumn_->itemAt(index)->widget(); widget && widget->objectName() == "groupHeader") {
            titles << static_cast<QLabel*>(widget)->text();
        }
    }
    return titles;
}

// Computes the row's state from the manager at the time of the call, not from the widget on
// screen. An id that is not in the catalogue for this processor family gives nullopt.
std::optional<AudioModelPickerModel::Row> AudioModelPickerView::rowModel(const QString& modelID) const {
    for (const auto& model : AudioModelManager::availableModels(manager_->processorFamily())) {
        if (QString::fromStdString(model.id) == modelID) {
            return Picker::row(*manager_, model, recommendedModelID_);
        }
    }
    return std::nullopt;
}

// An unknown model and a row without menu items both give an empty list, on which the context menu
// handler opens nothing.
std::vector<std::pair<QString, bool>> AudioModelPickerView::menuEntries(const QString& modelID) const {
    std::vector<std::pair<QString, bool>> entries;
    if (const auto row = rowModel(modelID)) {
        for (const auto& entry : row->menu) {
            entries.emplace_back(menuText(entry.item), !entry.disabled);
        }
    }
    return entries;
}

// The state is looked up again, so an entry that has become disabled since the menu was filled
// does nothing. Unknown ids and texts are ignored too.
void AudioModelPickerView::triggerMenuEntry(const QString& modelID, const QString& text) {
    const auto row = rowModel(modelID);
    if (!row) {
        return;
    }
    // The row is a local value, so the entries walked here stay valid even when the manager's call
    // leads to a rebuild.
    for (const auto& entry : row->menu) {
        if (menuText(entry.item) != text || entry.disabled) {
            continue;
        }
        if (entry.item == Picker::MenuItem::uninstall) {
            manager_->uninstallModel(row->model.id);
        } else {
            manager_->downloadCtcModel(row->model.id);
        }
    }
}

void AudioModelPickerView::showProgress(double progress) {
    // rebuild() clears the bar and the label together and calls this method after creating both,
    // so testing the bar covers the two. Without a progress row the value is dropped.
    if (progressBar_ != nullptr) {
        // The bar counts in thousandths: 0.25 becomes 250 and 1.7 is held at 1000. NaN and
        // infinity become 0 first, because clamping would let NaN through and converting it to int
        // is undefined.
        progressBar_->setValue(static_cast<int>(std::clamp(std::isfinite(progress) ? progress : 0.0, 0.0, 1.0) * 1000));
        progressText_->setText(toQString(Picker::percentText(progress)));
    }
}

void AudioModelPickerView::rebuild() {
    // Both pointers refer to widgets of the list about to be cleared. They are reset first, so
    // that progress arriving when no row shows a download does not write to a widget that is gone.
    progressBar_ = nullptr;
    progressText_ = nullptr;
    // The rebuild can be started by a click on a row or its download button, whose handler may
    // still be running, so the old widgets must outlive this call.
    clearLayoutLater(*listColumn_);
    const auto groups = Picker::groups(AudioModelManager::availableModels(manager_->processorFamily()));
    for (std::size_t group = 0; group < groups.size(); ++group) {
        auto* header = makeTextLabel(toQString(groups[group].title), Palette::systemFont(10, QFont::DemiBold),
                                     Palette::tertiary(), list_);
        // groupTitles() finds the headers by this name.
        header->setObjectName("groupHeader");
        // Later headers stand 6 points further from the rows above them.
        header->setContentsMargins(8, group == 0 ? 0 : 6, 8, 2);
        listColumn_->addWidget(header);
        for (const auto& model : groups[group].models) {
            const auto shown = Picker::row(*manager_, model, recommendedModelID_);
            // The row is not marked disabled even when its model is not downloaded, so it still
            // takes clicks and the context menu. Picker::click() decides what a click does.
            auto* row = new SetupPickerRow(toQString(model.id), shown.selected, false, list_);
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(SetupPickerRow::kContentLeft, 6, 8, 6);
            layout->setSpacing(8);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(1);
            // A line that does not fit ends in an ellipsis, never in a cut word.
            const auto line = [row](const std::string& text, const QFont& font, const QColor& colour) {
                auto* label = new ElidedLabel(row);
                label->setFont(font);
                setTextColour(label, colour);
                label->setFullText(toQString(text));
                // With the Ignored policy the length of the text does not widen the row: the label
                // takes the width left beside the badges and trailing controls, but at least 64.
                label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                label->setMinimumWidth(64);
                return label;
            };
            texts->addWidget(line(model.displayName,
                                  Palette::systemFont(12, shown.selected ? QFont::Medium : QFont::Normal),
                                  shown.downloaded ? Palette::primary() : Palette::secondary()));
            auto* hint = line(model.hint, Palette::systemFont(10), Palette::secondary());
            hint->setObjectName("hint");
            texts->addWidget(hint);
            layout->addLayout(texts, 1);
            if (shown.showsBadges) {
                auto* badges = new QVBoxLayout;
                badges->setSpacing(3);
                if (shown.recommended) {
                    badges->addWidget(new InfoBadge(tr("Recommended"), QStringLiteral("desktopcomputer.and.macbook"),
                                                    QVStatusColors::success(), InfoBadge::Digits::proportional, row),
                                      0, Qt::AlignRight);
                }
                auto* line = new QHBoxLayout;
                line->setSpacing(4);
                line->addWidget(new InfoBadge(toQString(model.sizeDescription), QStringLiteral("internaldrive"),
                                              Palette::secondary(), InfoBadge::Digits::proportional, row));
                line->addWidget(new InfoBadge(toQString(shown.memoryBadge), QStringLiteral("memorychip"),
                                              Palette::secondary(), InfoBadge::Digits::proportional, row));
                badges->addLayout(line);
                layout->addLayout(badges);
            }
            // The trailing state selects either the progress bar or the download button; with any
            // other value the row ends after its badges.
            if (shown.trailing == Picker::Trailing::progress) {
                progressBar_ = new QProgressBar(row);
                progressBar_->setFixedSize(60, 4);
                progressBar_->setTextVisible(false);
                // The upper end must match the factor of 1000 in showProgress().
                progressBar_->setRange(0, 1000);
                layout->addWidget(progressBar_);
                progressText_ = makeTextLabel({}, Palette::monospacedDigitFont(9), Palette::secondary(), row);
                layout->addWidget(progressText_);
                // Fills the new bar from the current value. Otherwise a list rebuilt during a
                // download would show no progress until the next value arrived.
                showProgress(manager_->downloadProgress.get());
            } else if (shown.trailing == Picker::Trailing::downloadButton) {
                auto* download = new SymbolTextButton({QStringLiteral("arrow.down.circle"), 10, tr("Download"),
                                                       Palette::systemFont(10), Palette::accent(), 3},
                                                      {}, row);
                download->setObjectName("download");
                download->setEnabled(!shown.downloadButtonDisabled);
                download->setContentOpacity(shown.downloadButtonDisabled ? 0.4 : 1.0);
                // The id is copied, because the model belongs to the local groups, which end with
                // this call while the button lives on.
                connect(download, &QAbstractButton::clicked, this,
                        [this, id = model.id] { manager_->downloadModel(id); });
                layout->addWidget(download);
            }
            // The row's state is captured as it was at build time. It keeps up with the manager
            // because a change of the values observed for rebuilding replaces the row and this
            // handler with it.
            row->onClick = [this, shown] { Picker::click(*manager_, shown); };
            // Only the id is kept for the menu, so its entries are worked out when it opens.
            row->onContextMenu = [this, row, id = toQString(model.id)](const QPoint& position) {
                const auto entries = menuEntries(id);
                if (entries.empty()) {
                    return;
                }
                QMenu menu(row);
                for (const auto& [text, enabled] : entries) {
                    const bool uninstall = text == tr("Uninstall");
                    QAction* action = menu.addAction(text);
                    action->setEnabled(enabled);
                    // Uninstalling is destructive: its entry is drawn in the error colour.
                    action->setIcon(symbolIcon(uninstall ? "trash" : "arrow.down.circle",
                                               uninstall ? QVStatusColors::error() : Palette::secondary()));
                    connect(action, &QAction::triggered, this, [this, id, text] { triggerMenuEntry(id, text); });
                }
                menu.exec(position);
            };
            listColumn_->addWidget(row);
            // The chosen row is brought to the middle when the list first comes on screen.
            if (!scrollTargetSet_ && shown.selected) {
                scroll_->setScrollTarget(row);
                scrollTargetSet_ = true;
            }
        }
    }
    // Set even if no row was selected, so only the first build can choose a scroll target; a model
    // chosen later does not move the list.
    scrollTargetSet_ = true;
    if (Picker::showsIntelNote(*manager_)) {
        auto* note = new SymbolTextLabel({QStringLiteral("apple.logo"), 10,
                                          tr("Larger models are available on Apple Silicon Macs"),
                                          Palette::systemFont(10), Palette::tertiary(), 4},
                                         QMargins(0, 4, 0, 0), list_);
        listColumn_->addWidget(note);
    }
    // Keeps the rows and the note at the top when they are shorter than the view.
    listColumn_->addStretch(1);
}

}  // namespace vantrel

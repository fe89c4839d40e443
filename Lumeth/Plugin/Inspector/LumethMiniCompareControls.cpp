/*
 * Keeps three copies of the compare switches in step: the mini viewer's flags, the stored instance
 * state and the look of the chip's buttons. A click or key ends in setCompareBypass,
 * toggleCompareSplit or toggleShowSelection, which change the local value, write the state,
 * announce the change and refresh the chip. The announcement is also observed here, and
 * sharedCompareStateChanged copies the stored values back to the viewer, so the state has to be
 * written before announcing. installInMini and teardown bracket the chip's life together with the
 * key filter and the viewer callbacks.
 */
#include "Lumeth/Plugin/Inspector/LumethMiniCompareControls.hpp"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>

#include <cmath>

#include "Lumeth/Plugin/Library/LumethCatalogEntry.hpp"
#include "Lumeth/Plugin/Library/Views/LumethViewHelpers.hpp"
#include "Lumeth/Plugin/OSC/LumethOSCCompare.hpp"
#include "Lumeth/Plugin/Shell/LumethSchemaQueries.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Symbols.hpp"
#include "VantrelKit/QVInspectorNotifications.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/UI/QVMiniViewerView.hpp"
#include "VantrelKit/UI/QVTimelineLanesView.hpp"

namespace vantrel {
namespace {

constexpr double kButtonStep = 27;
constexpr double kButtonSide = 18;
constexpr double kChipHeight = 22;
constexpr double kChipInset = 4;
constexpr double kSymbolSize = 11;

// Hands key events of this application to the controls; a consumed event goes no further.
class KeyMonitor : public QObject {
public:
    // Installed on the application object, the filter sees an event before the widget it is meant
    // for.
    explicit KeyMonitor(std::function<bool(const QKeyEvent&)> handler) : handler_(std::move(handler)) {
        qApp->installEventFilter(this);
    }
    ~KeyMonitor() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        // Letting just these two types through is what makes the cast to QKeyEvent below valid.
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
        // Qt delivers a key to each widget up the parent chain; the window's first delivery counts.
        if (!target->isWidgetType() || !static_cast<QWidget*>(target)->isWindow()) return false;
        return handler_(*static_cast<QKeyEvent*>(event));
    }

private:
    std::function<bool(const QKeyEvent&)> handler_;
};

// The colour is part of the icon, so a change of state needs a new icon. The symbol has to be the
// one the button was made with, or its picture changes too.
void tint(LumethFirstMouseButton* button, const char* symbol, const QColor& colour) {
    if (button) button->setIcon(Symbols::icon(symbol, colour, kSymbolSize));
}

}  // namespace

LumethMiniCompareControls::LumethMiniCompareControls(QVTimelineLanesView* lanesView, FxAPIManager* apiManager)
    : lanesView_(lanesView), apiManager_(apiManager) {
    auto& center = NotificationCenter::defaultCenter();
    // The popover observers are registered for lanesView, the compare observer for no particular
    // sender, which matches announce(), where the notification is posted with a null one.
    observations_.emplace_back(center, center.addObserver(kQVStaticValuesPopoverDidOpenNotification, lanesView,
                                                          [this](const Notification& n) { popoverDidOpen(n); }));
    observations_.emplace_back(center, center.addObserver(kQVStaticValuesPopoverDidCloseNotification, lanesView,
                                                          [this](const Notification& n) { popoverDidClose(n); }));
    observations_.emplace_back(center, center.addObserver(kLumethCompareStateDidChangeNotification, nullptr,
                                                          [this](const Notification&) { sharedCompareStateChanged(); }));
    // Once another application is active, the release of B may go there, and a bypass begun with
    // the key would stay on. Losing the active state therefore ends it.
    focusConnection_ = QObject::connect(qApp, &QGuiApplication::applicationStateChanged, this,
                                        [this](Qt::ApplicationState state) {
                                            if (state != Qt::ApplicationActive) releaseKeyBypass();
                                        });
}

LumethMiniCompareControls::~LumethMiniCompareControls() { invalidate(); }

// The observers go first, because teardown can end a held bypass, which announces, and that must
// not come back into an object being taken down. A second call, as from the destructor after an
// explicit one, finds nothing left to do.
void LumethMiniCompareControls::invalidate() {
    observations_.clear();
    QObject::disconnect(focusConnection_);
    teardown();
}

// The notification carries no values: observers read them from the instance state, so callers
// store their change before calling this.
void LumethMiniCompareControls::announce() {
    NotificationCenter::defaultCenter().post(Notification{kLumethCompareStateDidChangeNotification, nullptr, {}});
    if (lanesView_ && lanesView_->onBoundaryPreviewNeedsRender) lanesView_->onBoundaryPreviewNeedsRender();
}

// The pointer form of any_cast gives null for another type instead of throwing. A notice without a
// usable content view, or with no mini viewer inside it, leaves the present chip alone.
void LumethMiniCompareControls::popoverDidOpen(const Notification& notification) {
    const auto found = notification.userInfo.find("contentView");
    if (found == notification.userInfo.end()) return;
    const auto* content = std::any_cast<QWidget*>(&found->second);
    if (content == nullptr || *content == nullptr) return;
    if (QVMiniViewerView* mini = LumethFindMiniViewer(*content)) installInMini(mini, *content);
}

void LumethMiniCompareControls::popoverDidClose(const Notification& notification) {
    // A notice is ignored just when it names a widget other than the tracked one. Without a usable
    // content view, or when the tracked widget is already destroyed and its QPointer null, the
    // chip comes down.
    const auto found = notification.userInfo.find("contentView");
    if (found != notification.userInfo.end()) {
        const auto* content = std::any_cast<QWidget*>(&found->second);
        // Another popover closed; the chip's stays.
        if (content && *content && popoverContentView_ && *content != popoverContentView_.data()) return;
    }
    teardown();
}

void LumethMiniCompareControls::installInMini(QVMiniViewerView* mini, QWidget* surface) {
    if (mini == nullptr) return;
    // A repeated install on the same viewer keeps the chip, its callbacks and the surface given
    // earlier, and merely brings the buttons up to date.
    if (mini == mini_.data() && chip_ && chip_->parentWidget() == mini) {
        refreshControls();
        return;
    }
    // Has to run before mini_ is replaced, since it clears the callbacks of the old viewer through
    // that pointer. It also resets showSelectionActive_, so a stored true is reported again below.
    teardown();
    mini_ = mini;
    if (const auto state = QVInstanceStateForAPI(apiManager_)) {
        mini->setCompareBypassing(state->boolValue(kLumethCompareBypassingKey));
        mini->setCompareSplitEnabled(state->boolValue(kLumethCompareSplitEnabledKey));
        // With no number stored, the viewer keeps the fraction it has.
        const auto fraction = state->value(kLumethCompareSplitFractionKey);
        if (fraction.is_number()) mini->setCompareSplitFraction(fraction.get<double>());
        showSelectionActive_ = state->boolValue(kLumethCompareSelectionKey);
        if (showSelectionActive_ && onSelectionChanged) onSelectionChanged(true);
    }

    chip_ = new LumethMiniChromeChip(mini);
    chip_->setObjectName("LumethCompareChip");
    chip_->setAttribute(Qt::WA_StyledBackground, true);
    chip_->setStyleSheet("#LumethCompareChip { background: rgba(0, 0, 0, 140); border-radius: 11px; }");
    const auto button = [&](const char* symbol, const char* label, const char* tooltip, const char* key,
                            std::function<void()> action) {
        auto* made = LumethMakeIconButton(symbol, LumethUIText(label), std::move(action), chip_);
        // Built from the raw label rather than the text shown, so it does not follow the language:
        // "LumethCompareBefore", and with its space "LumethCompareShow Selection".
        made->setObjectName(QString("LumethCompare") + label);
        made->setToolTip(QString::fromStdString(
            LumethWithShortcut(LumethUIText(tooltip).toStdString(), key)));
        return made;
    };
    // Has no click action: pressing and letting go each report through onHoldChanged, so the
    // bypass lasts as long as the hold.
    beforeButton_ = button("eye", "Before", "Hold to see the frame without this effect.", "B", nullptr);
    beforeButton_->onHoldChanged = [this](bool holding) { setCompareBypass(holding); };
    splitButton_ = button("rectangle.split.2x1", "Split",
                          "Show the graded frame beside the original. Drag the divider in the preview to move the split.",
                          "S", [this] { toggleCompareSplit(); });
    selectionButton_ = button("circle.dashed", "Show Selection",
                              "Show this shader's selection instead of the graded picture.", "M",
                              [this] { toggleShowSelection(); });
    chip_->show();

    // The viewer keeps these callbacks and is not owned here, hence the weak pointer. They are set
    // after the stored values were applied above, so whatever the viewer reports for those is not
    // written back.
    mini->setOnCompareStateChanged([weak = QPointer<LumethMiniCompareControls>(this)] {
        if (weak) weak->refreshControls();
    });
    mini->setOnCompareSplitFractionChanged([weak = QPointer<LumethMiniCompareControls>(this)](double fraction) {
        if (!weak) return;
        if (const auto state = QVInstanceStateForAPI(weak->apiManager_)) {
            state->setValue(kLumethCompareSplitFractionKey, fraction);
        }
        weak->announce();
    });
    refreshControls();
    installShortcutMonitor();
    popoverContentView_ = surface;
}

void LumethMiniCompareControls::teardown() {
    // Comes first because ending a bypass held by the key goes through setCompareBypass, which
    // returns early once mini_ is cleared and would leave the stored switch on.
    dropShortcutMonitor();
    if (mini_) {
        mini_->setOnCompareStateChanged(nullptr);
        mini_->setOnCompareSplitFractionChanged(nullptr);
        // Resets the viewer's own flag without writing the shared state.
        mini_->setCompareBypassing(false);
    }
    mini_.clear();
    delete chip_;
    chip_ = nullptr;
    beforeButton_ = splitButton_ = selectionButton_ = nullptr;
    popoverContentView_.clear();
    // The listener hears that the selection is off, but the stored switch is left alone, so the
    // next installInMini can turn it on again.
    if (showSelectionActive_) {
        showSelectionActive_ = false;
        if (onSelectionChanged) onSelectionChanged(false);
    }
}

void LumethMiniCompareControls::timelineDidChange() {
    if (chip_) refreshControls();
}

// Runs for changes made here as well as elsewhere, and copies state to viewer without writing it.
void LumethMiniCompareControls::sharedCompareStateChanged() {
    const auto state = QVInstanceStateForAPI(apiManager_);
    if (mini_ && state) {
        mini_->setCompareBypassing(state->boolValue(kLumethCompareBypassingKey));
        mini_->setCompareSplitEnabled(state->boolValue(kLumethCompareSplitEnabledKey));
        const auto fraction = state->value(kLumethCompareSplitFractionKey);
        if (fraction.is_number()) mini_->setCompareSplitFraction(fraction.get<double>());
        mini_->update();
    }
    const bool stored = state && state->boolValue(kLumethCompareSelectionKey);
    // toggleShowSelection sets the flag before it announces, so its own change shows no difference
    // here and is not reported twice. A missing state counts as off.
    if (showSelectionActive_ != stored) {
        showSelectionActive_ = stored;
        if (onSelectionChanged) onSelectionChanged(stored);
    }
    refreshControls();
}

// Gives the code of the selected rack entry, read afresh at each call, so a new timeline or
// selection takes effect with the next refresh. Empty once the lanes view is gone.
std::string LumethMiniCompareControls::source() const {
    if (!lanesView_) return {};
    const auto state = QVInstanceStateForAPI(apiManager_);
    return LumethShaderSourceFromTimeline(&lanesView_->currentTimeline(), state ? state->selectedRackEntryID() : "");
}

bool LumethMiniCompareControls::declaresSelectionToggle() const {
    return LumethShaderDeclaresSelectionPreview(source());
}

// A running viewer's answer is final. For a suspended one the source decides: a filter can be
// compared, a generator cannot, and a source without a category counts as comparable because it
// differs from "generator".
bool LumethMiniCompareControls::compareAvailable() const {
    if (!mini_) return false;
    if (mini_->compareAvailable()) return true;
    // A suspended viewer has no frames to tell; only a generator has nothing to compare with.
    return mini_->isActivitySuspended() && LumethTemplateCategoryForSource(source()) != "generator";
}

void LumethMiniCompareControls::refreshControls() {
    if (!chip_ || !mini_) return;
    const bool available = compareAvailable();
    const bool declared = declaresSelectionToggle();
    // The selected shader no longer offers a selection preview, so the switch is turned off
    // everywhere. Flag and stored value are cleared before announcing, because the announcement
    // can lead back into this method, and the nested pass must skip this block.
    if (!declared && showSelectionActive_) {
        showSelectionActive_ = false;
        if (const auto state = QVInstanceStateForAPI(apiManager_)) state->setValue(kLumethCompareSelectionKey, false);
        announce();
        if (onSelectionChanged) onSelectionChanged(false);
        mini_->setNeedsDisplay();
    }
    beforeButton_->setVisible(available);
    splitButton_->setVisible(available);
    selectionButton_->setVisible(declared);
    const QColor secondary = Palette::secondary();
    const QColor accent = Palette::accent();
    // Joined with availability, so a switch that cannot work now is not drawn as on.
    tint(splitButton_, "rectangle.split.2x1", available && mini_->compareSplitEnabled() ? accent : secondary);
    tint(beforeButton_, "eye", available && mini_->compareBypassing() ? accent : secondary);
    tint(selectionButton_, "circle.dashed", showSelectionActive_ ? accent : secondary);
    // Visible buttons close up from the left: three sit at x = 8, 35 and 62, and the last ends at
    // 80 in a chip 88 wide. If Show Selection is alone it moves to x = 8 and the chip is 34 wide.
    int shown = 0;
    for (LumethFirstMouseButton* button : {beforeButton_, splitButton_, selectionButton_}) {
        // isHidden() reports the button's own setting, whereas isVisible() would also be false
        // while the viewer around it is off screen.
        if (button->isHidden()) continue;
        button->setGeometry(static_cast<int>(8 + kButtonStep * shown), 2, static_cast<int>(kButtonSide),
                            static_cast<int>(kButtonSide));
        ++shown;
    }
    chip_->setVisible(shown > 0);
    // The chip's top-left corner sits 4 points inside the viewer's.
    chip_->setGeometry(static_cast<int>(std::lround(kChipInset)), static_cast<int>(std::lround(kChipInset)),
                       static_cast<int>(kButtonStep * shown + 7), static_cast<int>(kChipHeight));
    chip_->raise();
}

// Serves both the held button and the B key. The state is written before the announcement because
// sharedCompareStateChanged copies it back: an old value still stored would undo the change at
// once.
void LumethMiniCompareControls::setCompareBypass(bool bypassing) {
    if (!compareAvailable()) return;
    mini_->setCompareBypassing(bypassing);
    if (const auto state = QVInstanceStateEnsureForAPI(apiManager_)) state->setValue(kLumethCompareBypassingKey, bypassing);
    announce();
    refreshControls();
}

void LumethMiniCompareControls::toggleCompareSplit() {
    if (!compareAvailable()) return;
    mini_->setCompareSplitEnabled(!mini_->compareSplitEnabled());
    if (const auto state = QVInstanceStateEnsureForAPI(apiManager_)) {
        // Stores what the viewer reports after the switch, so both agree.
        state->setValue(kLumethCompareSplitEnabledKey, mini_->compareSplitEnabled());
    }
    announce();
    refreshControls();
}

// Depends on the shader declaring a selection preview, not on a comparison being available, so it
// can work for a generator too.
void LumethMiniCompareControls::toggleShowSelection() {
    if (!declaresSelectionToggle()) return;
    showSelectionActive_ = !showSelectionActive_;
    if (const auto state = QVInstanceStateEnsureForAPI(apiManager_)) {
        state->setValue(kLumethCompareSelectionKey, showSelectionActive_);
    }
    announce();
    if (onSelectionChanged) onSelectionChanged(showSelectionActive_);
    if (mini_) mini_->setNeedsDisplay();
    refreshControls();
}

// The handler holds a plain this pointer, which is valid because the filter is owned here and
// dropped in teardown(), which the destructor reaches.
void LumethMiniCompareControls::installShortcutMonitor() {
    if (shortcutMonitor_) return;
    // Only this application's key events: typing in another application never reaches the chip.
    shortcutMonitor_ = std::make_unique<KeyMonitor>([this](const QKeyEvent& event) { return handleShortcutEvent(event); });
}

// With the filter gone no release of B would be noticed, so a bypass held by the key has to end
// here.
void LumethMiniCompareControls::dropShortcutMonitor() {
    shortcutMonitor_.reset();
    releaseKeyBypass();
}

// Acts on a bypass started by the key and leaves one held with the mouse alone. The flag falls
// first, so a call arriving during the announcement finds nothing to release.
void LumethMiniCompareControls::releaseKeyBypass() {
    if (!bypassHeldByKey_) return;
    bypassHeldByKey_ = false;
    setCompareBypass(false);
}

bool LumethMiniCompareControls::editorSurfaceIsVisible() const {
    return popoverContentView_ && popoverContentView_->window() && popoverContentView_->window()->isVisible() &&
           popoverContentView_->isVisible();
}

bool LumethMiniCompareControls::handleShortcutEvent(const QKeyEvent& event) {
    // Tested before the conditions for presses, so letting go of B ends the bypass even if Shift
    // went down or text editing began meanwhile. Auto-repeat releases are passed over, as the key
    // is still down.
    if (event.type() == QEvent::KeyRelease) {
        if (!bypassHeldByKey_ || event.key() != Qt::Key_B || event.isAutoRepeat()) return false;
        releaseKeyBypass();
        return true;
    }
    if (event.type() != QEvent::KeyPress) return false;
    const auto held = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // Any of the four modifiers refuses the key, so a combination such as Ctrl+S passes on to its
    // usual receiver.
    if (!editorSurfaceIsVisible() || !chip_ || chip_->isHidden() || !mini_ || (event.modifiers() & held) ||
        LumethTextEditingInProgress() || (shortcutsSuppressed && shortcutsSuppressed())) {
        return false;
    }
    LumethFirstMouseButton* button = event.key() == Qt::Key_B   ? beforeButton_
                                     : event.key() == Qt::Key_S ? splitButton_
                                     : event.key() == Qt::Key_M ? selectionButton_
                                                                : nullptr;
    // The key of a hidden button is not consumed: M passes through when the shader declares no
    // selection.
    if (button == nullptr || button->isHidden()) return false;
    // Repeats are consumed without effect, so holding S toggles the split once instead of
    // flickering.
    if (event.isAutoRepeat()) return true;
    if (button == beforeButton_) {
        bypassHeldByKey_ = true;
        setCompareBypass(true);
    } else if (button == splitButton_) {
        toggleCompareSplit();
    } else {
        toggleShowSelection();
    }
    return true;
}

}  // namespace vantrel

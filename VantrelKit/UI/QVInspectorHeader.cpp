/*
 * Creates its four buttons once, in the constructor; later calls change their menus, check marks
 * and visibility. The setters store the new state in a member, refresh the menu or button that
 * shows it, and call updateVisibility when the change can show or hide a button. User actions run
 * the other way: where a choice changes the header's own state, the member is updated before the
 * callback runs, so a callback can read the new state back from the header. Callbacks left unset
 * are skipped.
 */
#include "VantrelKit/UI/QVInspectorHeader.hpp"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

#include "Platform/UI/Symbols.hpp"

namespace vantrel {

namespace {

QToolButton* headerButton(QWidget* parent, const char* objectName, const char* symbol, const QString& text,
                          const QString& toolTip) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(Symbols::icon(symbol, parent->palette().color(QPalette::WindowText), 14));
    button->setText(text);
    button->setToolTip(toolTip);
    // An empty text, as the side panel and detach buttons pass, gives a bare icon.
    button->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    // An explicit hide keeps the button hidden when the header itself is shown, until
    // updateVisibility turns it on.
    button->hide();
    return button;
}

}  // namespace

QVInspectorHeader::QVInspectorHeader(QWidget* parent) : QWidget(parent) {
    setObjectName("QVInspectorHeader");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(2);

    oscButton_ = headerButton(this, "QVOSCVisibilityButton", "eye", tr("Controls"), tr("On-screen controls"));
    oscMenu_ = new QMenu(oscButton_);
    oscButton_->setMenu(oscMenu_);
    oscButton_->setPopupMode(QToolButton::InstantPopup);
    row->addWidget(oscButton_);

    presetsButton_ = headerButton(this, "QVPresetsButton", "rectangle.stack", tr("Presets"), tr("Apply a preset"));
    presetsMenu_ = new QMenu(presetsButton_);
    presetsButton_->setMenu(presetsMenu_);
    presetsButton_->setPopupMode(QToolButton::InstantPopup);
    row->addWidget(presetsButton_);
    row->addStretch(1);

    sidebarButton_ = headerButton(this, "QVSidebarToggle", "sidebar.left", QString(), QString());
    sidebarButton_->setCheckable(true);
    // Connected to clicked, not toggled: the setChecked in showSidebarState emits toggled, so
    // setSidebarVisible would otherwise be reported as a user's choice.
    QObject::connect(sidebarButton_, &QToolButton::clicked, this, [this](bool checked) {
        sidebarVisible_ = checked;
        showSidebarState();
        if (onSidebarToggled) onSidebarToggled(checked);
    });
    row->addWidget(sidebarButton_);
    showSidebarState();

    detachButton_ = headerButton(this, "QVDetachButton", "arrow.up.right.square", QString(), tr("Open in a window"));
    QObject::connect(detachButton_, &QToolButton::clicked, this, [this] {
        if (onDetach) onDetach();
    });
    row->addWidget(detachButton_);
    // Runs last because it touches all four buttons. Nothing is on offer yet, so the whole row
    // starts hidden.
    updateVisibility();
}

void QVInspectorHeader::setOSCMenuAvailable(bool available) {
    oscMenuAvailable_ = available;
    rebuildOSCMenu();
    updateVisibility();
}

void QVInspectorHeader::setOSCMasterVisible(bool visible) {
    // Besides saving work, this keeps the menu intact when a callback echoes the state back: the
    // member already holds the new value, so the action that is still emitting is not deleted by a
    // rebuild.
    if (oscMasterVisible_ == visible) return;
    oscMasterVisible_ = visible;
    rebuildOSCMenu();
}

void QVInspectorHeader::setOSCVisibilityRows(std::vector<VisibilityRow> rows) {
    // Rows compare by title, keys and visibility. A row's toggle updates oscRows_ before
    // reporting, so handing the same rows back changes nothing here.
    if (oscRows_ == rows) return;
    oscRows_ = std::move(rows);
    rebuildOSCMenu();
}

void QVInspectorHeader::rebuildOSCMenu() {
    // Clearing deletes the menu's old actions and their connections with them.
    oscMenu_->clear();
    QAction* master = oscMenu_->addAction(tr("Show On-Screen Controls"));
    master->setObjectName("QVOSCMasterAction");
    master->setCheckable(true);
    // Set before the connection below, so building the menu reports no toggle.
    master->setChecked(oscMasterVisible_);
    QObject::connect(master, &QAction::toggled, this, [this](bool visible) {
        oscMasterVisible_ = visible;
        // The rows switch nothing while every control is hidden.
        for (QAction* action : oscMenu_->actions()) {
            // Only the rows carry this property, so the master action stays enabled and can switch
            // the controls back on. The rows keep their check marks while disabled.
            if (action->property("oscRow").isValid()) action->setEnabled(visible);
        }
        if (onOSCMasterToggled) onOSCMasterToggled(visible);
    });
    if (!oscRows_.empty()) oscMenu_->addSeparator();
    for (std::size_t index = 0; index < oscRows_.size(); ++index) {
        QAction* action = oscMenu_->addAction(QString::fromStdString(oscRows_[index].title));
        action->setCheckable(true);
        action->setChecked(oscRows_[index].visible);
        action->setEnabled(oscMasterVisible_);
        action->setProperty("oscRow", static_cast<qulonglong>(index));
        QObject::connect(action, &QAction::toggled, this, [this, index](bool visible) {
            // The handler holds an index, not a reference, and looks the row up when it fires.
            if (index >= oscRows_.size()) return;
            oscRows_[index].visible = visible;
            if (onOSCRowToggled) onOSCRowToggled(oscRows_[index].elementKeys, visible);
        });
    }
}

void QVInspectorHeader::setPresets(std::vector<QVPreset> presets) {
    // Stored first, since both calls below read presets_: one for the menu's entries, the other
    // for whether the button shows.
    presets_ = std::move(presets);
    rebuildPresetsMenu();
    updateVisibility();
}

void QVInspectorHeader::rebuildPresetsMenu() {
    presetsMenu_->clear();
    for (std::size_t index = 0; index < presets_.size(); ++index) {
        QAction* action = presetsMenu_->addAction(QString::fromStdString(presets_[index].name));
        action->setData(QString::fromStdString(presets_[index].identifier));
        QObject::connect(action, &QAction::triggered, this, [this, index] {
            // The preset is looked up by position at the time of the click, and the full preset is
            // handed on, not just its identifier.
            if (index < presets_.size() && onPresetChosen) onPresetChosen(presets_[index]);
        });
    }
}

void QVInspectorHeader::setSidebarToggleAvailable(bool available) {
    sidebarToggleAvailable_ = available;
    updateVisibility();
}

void QVInspectorHeader::setSidebarVisible(bool visible) {
    sidebarVisible_ = visible;
    showSidebarState();
}

void QVInspectorHeader::showSidebarState() {
    sidebarButton_->setChecked(sidebarVisible_);
    // The tooltip names what a click will do, so it is the opposite of the current state; the
    // accessible name stays the same.
    sidebarButton_->setToolTip(sidebarVisible_ ? tr("Hide the side panel") : tr("Show the side panel"));
    sidebarButton_->setAccessibleName(tr("Side Panel"));
}

void QVInspectorHeader::setDetachAvailable(bool available) {
    detachAvailable_ = available;
    updateVisibility();
}

void QVInspectorHeader::updateVisibility() {
    oscButton_->setVisible(oscMenuAvailable_);
    presetsButton_->setVisible(!presets_.empty());
    sidebarButton_->setVisible(sidebarToggleAvailable_);
    detachButton_->setVisible(detachAvailable_);
    // Repeats the four conditions above. A new button needs its condition in both places, or the
    // row stays hidden when that button is the sole one on offer.
    setVisible(oscMenuAvailable_ || !presets_.empty() || sidebarToggleAvailable_ || detachAvailable_);
}

}  // namespace vantrel

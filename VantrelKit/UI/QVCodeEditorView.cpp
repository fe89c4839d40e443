/*
 * Keeps the text of a lane's sections while the user edits it, and carries it to the validator,
 * the save request and the commit callback. One text area serves the whole tab bar: sections_
 * holds the text of the tabs, but the newest text of the shown one is in text_ until
 * storeCurrentText writes it back under current_. Code that needs the whole text therefore calls
 * storeCurrentText first or reads through sections(). A change to the set of tabs goes through
 * showSections, which rebuilds the bar. draft_ lags behind the typing too, and draft() returns a
 * copy brought up to date.
 */
#include "VantrelKit/UI/QVCodeEditorView.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/UI/Palette.hpp"
#include "VantrelKit/QVCodeEditorNotifications.hpp"
#include "VantrelKit/UI/QVCodeTextEdit.hpp"

namespace vantrel {

namespace {

// Without codeTabs the lane gives a single section, Image.
std::vector<QVCodeTab> laneSections(const QVLane& lane) {
    std::vector<QVCodeTab> sections{{"Image", lane.codeString}};
    if (lane.codeTabs) sections.insert(sections.end(), lane.codeTabs->begin(), lane.codeTabs->end());
    return QVCodeSectionsImageFirst(std::move(sections));
}

// Where a section stands in the catalogue's order; sections the catalogue does not name come last.
std::size_t catalogRank(const std::vector<std::string>& catalog, const std::string& name) {
    // A missing name gets catalog.size(), which addTab uses to turn unknown names away. In a
    // catalogue of A, B and C, B ranks 1 and an unknown name 3.
    return std::size_t(std::find(catalog.begin(), catalog.end(), name) - catalog.begin());
}

bool hasSection(const std::vector<QVCodeTab>& sections, const std::string& name) {
    return std::any_of(sections.begin(), sections.end(), [&](const QVCodeTab& tab) { return tab.name == name; });
}

}  // namespace

// Builds the widgets, connects them, then fills them from the draft. The lane is read only during
// construction: its hooks and catalogue are copied, so the editor keeps no reference to it. A
// button whose hook is absent is still created but hidden, so its accessor returns a widget all
// the same.
QVCodeEditorView::QVCodeEditorView(const QVLane& lane, std::optional<QVCodeDraft> draft, QWidget* parent)
    : QWidget(parent), hooks_(lane.codeHooks), catalog_(lane.codeTabCatalog) {
    setObjectName("QVCodeEditorView");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setSpacing(4);
    tabs_ = new QTabBar(this);
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    tabs_->setTabsClosable(true);
    header->addWidget(tabs_);
    addTab_ = new QToolButton(this);
    addTab_->setObjectName("QVCodeEditorAddTab");
    addTab_->setText(QStringLiteral("+"));
    addTab_->setToolTip(tr("Add a tab"));
    addTab_->setAutoRaise(true);
    addTab_->setPopupMode(QToolButton::InstantPopup);
    addTabMenu_ = new QMenu(addTab_);
    addTab_->setMenu(addTabMenu_);
    addTab_->setVisible(!catalog_.empty());
    header->addWidget(addTab_);
    header->addStretch(1);
    format_ = new QToolButton(this);
    format_->setText(tr("Format"));
    format_->setToolTip(tr("Lay out the code of this tab"));
    format_->setVisible(bool(hooks_.formatter));
    header->addWidget(format_);
    schema_ = new QToolButton(this);
    schema_->setText(tr("Copy for AI"));
    schema_->setToolTip(tr("Copy a description of the shader format, with this shader, for an AI assistant"));
    schema_->setVisible(bool(hooks_.schemaProvider));
    header->addWidget(schema_);
    column->addLayout(header);

    storedChangeBar_ = new QWidget(this);
    storedChangeBar_->setObjectName("QVCodeEditorStoredChangeBar");
    auto* bar = new QHBoxLayout(storedChangeBar_);
    bar->setContentsMargins(0, 0, 0, 0);
    auto* barText = new QLabel(tr("The shader changed while you were editing it (an undo, an AI result or a "
                                  "loaded shader). Your edits are still here."),
                               storedChangeBar_);
    barText->setWordWrap(true);
    QPalette warning = barText->palette();
    warning.setColor(QPalette::WindowText, Palette::warning());
    barText->setPalette(warning);
    bar->addWidget(barText, 1);
    keepEdits_ = new QPushButton(tr("Keep My Edits"), storedChangeBar_);
    showStored_ = new QPushButton(tr("Show New Code"), storedChangeBar_);
    bar->addWidget(keepEdits_);
    bar->addWidget(showStored_);
    column->addWidget(storedChangeBar_);

    text_ = new QVCodeTextEdit(this);
    text_->setMinimumSize(480, 320);
    text_->setDirectiveWords(lane.codeDirectiveKinds, lane.codeDirectiveKeywords);
    text_->setCompletionProvider(hooks_.completionProvider);
    column->addWidget(text_, 1);
    diagnostic_ = new QLabel(this);
    diagnostic_->setWordWrap(true);
    diagnostic_->setVisible(false);
    column->addWidget(diagnostic_);

    auto* row = new QHBoxLayout;
    name_ = new QLineEdit(QString::fromStdString(lane.codeSaveName), this);
    name_->setPlaceholderText(
        QString::fromStdString(lane.codeSaveNamePlaceholder.empty() ? "Name" : lane.codeSaveNamePlaceholder));
    row->addWidget(name_, 1);
    save_ = new QPushButton(tr("Save"), this);
    save_->setVisible(lane.codeSavable);
    name_->setVisible(lane.codeSavable);
    row->addWidget(save_);
    revert_ = new QPushButton(tr("Revert"), this);
    revert_->setToolTip(tr("Throw away the edits that were not applied"));
    row->addWidget(revert_);
    apply_ = new QPushButton(tr("Apply"), this);
    apply_->setDefault(true);
    row->addWidget(apply_);
    column->addLayout(row);

    QObject::connect(tabs_, &QTabBar::currentChanged, this, [this](int index) { showSection(index); });
    QObject::connect(tabs_, &QTabBar::tabCloseRequested, this, [this](int index) { removeTab(index); });
    QObject::connect(addTabMenu_, &QMenu::aboutToShow, this, [this] { fillAddTabMenu(); });
    QObject::connect(format_, &QToolButton::clicked, this, [this] { formatShownTab(); });
    QObject::connect(schema_, &QToolButton::clicked, this, [this] {
        const std::string schema = schemaText();
        if (!schema.empty()) QGuiApplication::clipboard()->setText(QString::fromStdString(schema));
    });
    QObject::connect(apply_, &QPushButton::clicked, this, [this] { commit(); });
    QObject::connect(save_, &QPushButton::clicked, this, [this] { requestSave(); });
    // Revert and Show New Code share this: the live text goes into the draft, the draft drops its
    // edits, and what it then holds is shown. The method is called through this because the
    // constructor's parameter of the same name hides it.
    const auto dropEdits = [this] {
        draft_ = this->draft();
        draft_.discardEdits();
        showSections(draft_.edited());
        diagnostic_->setVisible(false);
        refreshDraftControls();
    };
    QObject::connect(revert_, &QPushButton::clicked, this, dropEdits);
    QObject::connect(showStored_, &QPushButton::clicked, this, dropEdits);
    // The text area is left alone here, since the text on screen is the one the user chose to
    // keep.
    QObject::connect(keepEdits_, &QPushButton::clicked, this, [this] {
        draft_ = this->draft();
        draft_.keepEdits();
        refreshDraftControls();
    });
    QObject::connect(text_, &QPlainTextEdit::textChanged, this, [this] { refreshDraftControls(); });

    // A draft kept from an earlier opening comes back, told what the lane holds now.
    const std::vector<QVCodeTab> stored = laneSections(lane);
    // draft_ has to be set before showSections, which fills text_ and so runs refreshDraftControls
    // through the connection above. A new draft starts from the stored text itself, so only a
    // draft kept from before can learn of a difference in the next call.
    draft_ = draft ? std::move(*draft) : QVCodeDraft(stored);
    draft_.storedChanged(stored);
    showSections(draft_.edited());
    refreshDraftControls();

    // A reload may be posted off the main thread; the editor is changed on it while it exists.
    QPointer<QVCodeEditorView> weak(this);
    auto& center = NotificationCenter::defaultCenter();
    reload_ = NotificationObservation(
        center, center.addObserver(kQVCodeEditorReloadNotification, this, [weak](const Notification& note) {
            const auto* sections = notificationValue<std::vector<QVCodeTab>>(note, kQVCodeEditorSaveSectionsKey);
            if (sections == nullptr) return;
            // The sections are copied into the closure because it may run after the notification
            // is gone. The weak pointer is tested when the closure runs, not when it is queued,
            // since the editor may be destroyed in between.
            auto reload = [weak, sections = *sections]() mutable {
                if (!weak.isNull()) weak->setStoredSections(std::move(sections));
            };
            if (isMainThread()) {
                reload();
            } else {
                DispatchQueue::main().async(std::move(reload));
            }
        }));
}

// Lays the live text of the shown tab over a copy of sections_, so a const caller sees the latest
// typing and nothing is stored. When current_ names no section, the copy is returned as it is.
std::vector<QVCodeTab> QVCodeEditorView::sections() const {
    std::vector<QVCodeTab> edited = sections_;
    if (current_ >= 0 && current_ < static_cast<int>(edited.size())) {
        edited[static_cast<std::size_t>(current_)].code = text_->toPlainText().toStdString();
    }
    return edited;
}

// The draft's stored side is not touched, so the new text counts as edits that Apply or Revert can
// still settle.
void QVCodeEditorView::setSections(std::vector<QVCodeTab> sections) {
    showSections(QVCodeSectionsImageFirst(std::move(sections)));
    diagnostic_->setVisible(false);
    refreshDraftControls();
}

QVCodeDraft QVCodeEditorView::draft() const {
    QVCodeDraft kept = draft_;
    kept.setEdited(sections());
    return kept;
}

void QVCodeEditorView::setStoredSections(std::vector<QVCodeTab> stored) {
    // Typing that draft_ has not recorded yet must be in it before the new code arrives, or it
    // would not be weighed as an edit.
    draft_ = draft();
    draft_.storedChanged(std::move(stored));
    // Only a change of the text shown puts the caret back at the start.
    if (draft_.edited() != sections()) {
        showSections(draft_.edited());
        diagnostic_->setVisible(false);
    }
    refreshDraftControls();
}

void QVCodeEditorView::showSections(const std::vector<QVCodeTab>& sections, std::string shown) {
    // The name is taken from the old sections_ before they are replaced, so the shown tab is found
    // again even when its index has shifted.
    if (shown.empty() && current_ >= 0 && current_ < int(sections_.size())) shown = sections_[std::size_t(current_)].name;
    sections_ = QVCodeSectionsImageFirst(sections);
    // With no current section, the showSection call below stores nothing. Otherwise the text still
    // in text_ would overwrite a section of the new list.
    current_ = -1;
    // Removing and adding tabs would emit currentChanged and run showSection on a half-built bar;
    // the single call at the end does that work instead.
    const QSignalBlocker quiet(tabs_);
    while (tabs_->count() > 0) tabs_->removeTab(0);
    int showing = 0;
    for (const QVCodeTab& section : sections_) {
        if (section.name == shown) showing = tabs_->count();
        tabs_->addTab(QString::fromStdString(section.name));
    }
    // The Image tab stays: it is the shader's own pass.
    const auto side = QTabBar::ButtonPosition(style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, tabs_));
    // The side comes from the style because close buttons may sit left or right of the label.
    tabs_->setTabButton(0, side, nullptr);
    tabs_->setCurrentIndex(showing);
    showSection(showing);
}

// Works everything out afresh, so it can follow any change, as it does each change of the text. A
// waiting stored change enables Revert by itself, and the add button goes grey once every
// catalogue name has a tab.
void QVCodeEditorView::refreshDraftControls() {
    const bool waiting = draft_.waitingStored().has_value();
    storedChangeBar_->setVisible(waiting);
    revert_->setEnabled(waiting || draft().hasEdits());
    addTab_->setEnabled(std::any_of(catalog_.begin(), catalog_.end(),
                                    [this](const std::string& name) { return !hasSection(sections_, name); }));
}

void QVCodeEditorView::storeCurrentText() {
    if (current_ < 0 || current_ >= static_cast<int>(sections_.size())) return;
    sections_[static_cast<std::size_t>(current_)].code = text_->toPlainText().toStdString();
}

// Saves the tab being left, then loads the new one. current_ has to move before setPlainText,
// whose textChanged signal makes sections() read text_ under that index; with the old index, the
// new tab's text would pass for an edit of the old tab.
void QVCodeEditorView::showSection(int index) {
    storeCurrentText();
    current_ = index;
    if (index < 0 || index >= static_cast<int>(sections_.size())) return;
    // Loading text this way clears the undo history, so an undo cannot bring another tab's text
    // into this one. The line mark is cleared too, as it belonged to the text just left.
    text_->setPlainText(QString::fromStdString(sections_[static_cast<std::size_t>(index)].code));
    text_->markLine(0);
}

// Checks the shown tab, settles the draft, then hands the text out. A problem the validator
// reports is displayed but does not hold the commit back.
void QVCodeEditorView::commit() {
    storeCurrentText();
    // Image is told from the rest by position, so sections_ must hold at least one section with
    // Image in front.
    std::vector<QVCodeTab> tabs(sections_.begin() + 1, sections_.end());
    const std::string image = sections_.front().code;
    // The tab being edited is checked, in the whole text it compiles in; its own line is marked.
    const QVCodeTab& edited = sections_[std::size_t(std::clamp(current_, 0, int(sections_.size()) - 1))];
    std::optional<std::string> problem;
    int line = 0;
    int offset = 0;
    if (hooks_.validator) {
        // Without a composer the tab's text is checked alone and offset stays 0.
        const std::string composed =
            hooks_.composer ? hooks_.composer(edited.name, edited.code, tabs, &offset) : edited.code;
        problem = hooks_.validator(composed, &line);
    }
    diagnostic_->setText(problem ? QString::fromStdString(*problem) : QString());
    diagnostic_->setVisible(problem.has_value());
    text_->markLine(problem && line > offset ? line - offset : 0);
    // The lane holds the text now: nothing is left unapplied, and a stored change that waited is
    // answered.
    draft_ = draft();
    draft_.storedChanged(sections_);
    refreshDraftControls();
    // Called last and with copies, so an owner that calls setStoredSections from here meets a
    // settled draft and does not change the arguments it was given.
    if (onCommit) onCommit(image, tabs);
}

// Sends the text as typed, applied or not. The draft stays as it was, so saving does not count as
// applying.
void QVCodeEditorView::requestSave() {
    storeCurrentText();
    NotificationCenter::defaultCenter().post({kQVCodeEditorSaveRequestedNotification,
                                              this,
                                              {{kQVCodeEditorSaveNameKey, name_->text().trimmed().toStdString()},
                                               {kQVCodeEditorSaveSectionsKey, sections_}}});
}

void QVCodeEditorView::addTab(const std::string& name) {
    const std::size_t rank = catalogRank(catalog_, name);
    if (rank == catalog_.size() || hasSection(sections_, name)) return;
    storeCurrentText();
    std::vector<QVCodeTab> next = sections_;
    // The new tab goes before the first one of higher rank. With a catalogue of A, B and C and the
    // tabs Image, A and C, B has rank 1 and lands before C, which has rank 2. Tabs outside the
    // catalogue rank highest, so they stay behind it.
    const auto at = std::find_if(next.begin() + 1, next.end(),
                                 [&](const QVCodeTab& tab) { return catalogRank(catalog_, tab.name) > rank; });
    next.insert(at, QVCodeTab{name, ""});
    showSections(next, name);
    refreshDraftControls();
}

void QVCodeEditorView::removeTab(int index) {
    if (index <= 0 || index >= int(sections_.size())) return;
    // Stored before the copy is made, because showSections gives up the content of text_ without
    // saving it.
    storeCurrentText();
    std::vector<QVCodeTab> next = sections_;
    next.erase(next.begin() + index);
    // The tab before a removed one that was shown takes its place.
    showSections(next, current_ == index ? next[std::size_t(index - 1)].name : std::string());
    refreshDraftControls();
}

void QVCodeEditorView::formatShownTab() {
    if (!hooks_.formatter) return;
    const QString formatted = QString::fromStdString(hooks_.formatter(text_->toPlainText().toStdString()));
    // Text that is already laid out is left alone, which spares the undo history a step that
    // changes nothing.
    if (formatted == text_->toPlainText()) return;
    // Replacing a selection through a cursor keeps the undo history, which setPlainText would
    // clear.
    QTextCursor all(text_->document());
    all.select(QTextCursor::Document);
    all.insertText(formatted);
}

// Reads through sections() so that typing not yet stored is included.
std::string QVCodeEditorView::schemaText() const {
    if (!hooks_.schemaProvider) return {};
    const std::vector<QVCodeTab> edited = sections();
    return hooks_.schemaProvider(edited.front().code, std::vector<QVCodeTab>(edited.begin() + 1, edited.end()));
}

// Refilled each time the menu is about to open, because the names still on offer change with the
// tabs.
void QVCodeEditorView::fillAddTabMenu() {
    addTabMenu_->clear();
    for (const std::string& name : catalog_) {
        if (hasSection(sections_, name)) continue;
        QAction* action = addTabMenu_->addAction(QString::fromStdString(name));
        QObject::connect(action, &QAction::triggered, this, [this, name] { addTab(name); });
    }
}

}  // namespace vantrel

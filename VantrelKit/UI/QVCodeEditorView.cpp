#include "VantrelKit/UI/QVCodeEditorView.hpp"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/PlainTextEditor.hpp"
#include "VantrelKit/QVCodeEditorNotifications.hpp"

namespace vantrel {

namespace {

std::vector<QVCodeTab> laneSections(const QVLane& lane) {
    std::vector<QVCodeTab> sections{{"Image", lane.codeString}};
    if (lane.codeTabs) sections.insert(sections.end(), lane.codeTabs->begin(), lane.codeTabs->end());
    return QVCodeSectionsImageFirst(std::move(sections));
}

}  // namespace

QVCodeEditorView::QVCodeEditorView(const QVLane& lane, std::optional<QVCodeDraft> draft, QWidget* parent)
    : QWidget(parent), hooks_(lane.codeHooks) {
    setObjectName("QVCodeEditorView");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    tabs_ = new QTabBar(this);
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    column->addWidget(tabs_);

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

    text_ = new PlainTextEditor(this);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Shader sources are indented with tabs of four columns.
    text_->setTabStopDistance(QFontMetricsF(text_->font()).horizontalAdvance(QLatin1Char(' ')) * 4);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setMinimumSize(480, 320);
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
    QObject::connect(apply_, &QPushButton::clicked, this, [this] { commit(); });
    QObject::connect(save_, &QPushButton::clicked, this, [this] { requestSave(); });
    const auto dropEdits = [this] {
        draft_ = this->draft();
        draft_.discardEdits();
        showSections(draft_.edited());
        diagnostic_->setVisible(false);
        refreshDraftControls();
    };
    QObject::connect(revert_, &QPushButton::clicked, this, dropEdits);
    QObject::connect(showStored_, &QPushButton::clicked, this, dropEdits);
    QObject::connect(keepEdits_, &QPushButton::clicked, this, [this] {
        draft_ = this->draft();
        draft_.keepEdits();
        refreshDraftControls();
    });
    QObject::connect(text_, &QPlainTextEdit::textChanged, this, [this] { refreshDraftControls(); });

    // A draft kept from an earlier opening comes back, told what the lane holds now.
    const std::vector<QVCodeTab> stored = laneSections(lane);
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

std::vector<QVCodeTab> QVCodeEditorView::sections() const {
    std::vector<QVCodeTab> edited = sections_;
    if (current_ >= 0 && current_ < static_cast<int>(edited.size())) {
        edited[static_cast<std::size_t>(current_)].code = text_->toPlainText().toStdString();
    }
    return edited;
}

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
    draft_ = draft();
    draft_.storedChanged(std::move(stored));
    // Only a change of the text shown puts the caret back at the start.
    if (draft_.edited() != sections()) {
        showSections(draft_.edited());
        diagnostic_->setVisible(false);
    }
    refreshDraftControls();
}

void QVCodeEditorView::showSections(const std::vector<QVCodeTab>& sections) {
    const std::string shown =
        current_ >= 0 && current_ < int(sections_.size()) ? sections_[std::size_t(current_)].name : std::string();
    sections_ = QVCodeSectionsImageFirst(sections);
    current_ = -1;
    const QSignalBlocker quiet(tabs_);
    while (tabs_->count() > 0) tabs_->removeTab(0);
    int showing = 0;
    for (const QVCodeTab& section : sections_) {
        if (section.name == shown) showing = tabs_->count();
        tabs_->addTab(QString::fromStdString(section.name));
    }
    tabs_->setCurrentIndex(showing);
    showSection(showing);
}

void QVCodeEditorView::refreshDraftControls() {
    const bool waiting = draft_.waitingStored().has_value();
    storedChangeBar_->setVisible(waiting);
    revert_->setEnabled(waiting || draft().hasEdits());
}

void QVCodeEditorView::storeCurrentText() {
    if (current_ < 0 || current_ >= static_cast<int>(sections_.size())) return;
    sections_[static_cast<std::size_t>(current_)].code = text_->toPlainText().toStdString();
}

void QVCodeEditorView::showSection(int index) {
    storeCurrentText();
    current_ = index;
    if (index < 0 || index >= static_cast<int>(sections_.size())) return;
    text_->setPlainText(QString::fromStdString(sections_[static_cast<std::size_t>(index)].code));
}

void QVCodeEditorView::commit() {
    storeCurrentText();
    std::vector<QVCodeTab> tabs(sections_.begin() + 1, sections_.end());
    const std::string image = sections_.front().code;
    std::optional<std::string> problem;
    if (hooks_.validator) {
        int offset = 0;
        const std::string composed = hooks_.composer ? hooks_.composer("Image", image, tabs, &offset) : image;
        problem = hooks_.validator(composed, nullptr);
    }
    diagnostic_->setText(problem ? QString::fromStdString(*problem) : QString());
    diagnostic_->setVisible(problem.has_value());
    // The lane holds the text now: nothing is left unapplied, and a stored change that waited is
    // answered.
    draft_ = draft();
    draft_.storedChanged(sections_);
    refreshDraftControls();
    if (onCommit) onCommit(image, tabs);
}

void QVCodeEditorView::requestSave() {
    storeCurrentText();
    NotificationCenter::defaultCenter().post({kQVCodeEditorSaveRequestedNotification,
                                              this,
                                              {{kQVCodeEditorSaveNameKey, name_->text().trimmed().toStdString()},
                                               {kQVCodeEditorSaveSectionsKey, sections_}}});
}

}  // namespace vantrel

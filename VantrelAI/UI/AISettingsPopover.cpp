/*
 * Builds the popover's content around one AISettingsPopoverModel. Clicks on tabs, menu rows and
 * the banner go into the model, and the observed tab, provider and update values come back through
 * showTab, refreshHeader and refreshBanner. The tab body and the banner are deleted and built
 * again, while the tab buttons and the picker stay for the popover's life. The constructor makes
 * the holders, buttons and picker before it observes anything, because the refresh methods use
 * them unchecked.
 */
#include "VantrelAI/UI/AISettingsPopover.hpp"

#include "Platform/UI/ObserveValue.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Popover.hpp"
#include "Platform/UI/SymbolText.hpp"
#include "Platform/UI/Symbols.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "VantrelAI/Keychain/AIKeyState.hpp"
#include "VantrelAI/State/AIUpdateState.hpp"
#include "VantrelAI/UI/AIActionTab.hpp"
#include "VantrelAI/Panel/AIButtonRules.hpp"
#include "VantrelAI/UI/AIConfigTab.hpp"
#include "VantrelAI/UI/AIPanelColors.hpp"
#include "VantrelAI/UI/AIPillBadge.hpp"
#include "VantrelAI/UI/AIProviderLogo.hpp"
#include "VantrelAI/UI/AIUpdateBanner.hpp"
#include "VantrelAI/UI/PopoverGlassFix.hpp"

#include <QEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// One tab of the tab bar: symbol and label on an accent capsule when chosen; dimmed when it can't
// be chosen.
class AITabButton : public QAbstractButton {
public:
    AITabButton(AIPanelTab tab, QWidget* parent) : QAbstractButton(parent), tab_(tab) {
        setCursor(Qt::PointingHandCursor);
        setCheckable(true);
    }

    // The colour has no part in the measuring, so white merely fills the argument. The margins
    // must match those taken off in paintEvent.
    QSize sizeHint() const override { return content(Qt::white).sizeHint().grownBy(QMargins(10, 5, 10, 5)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The opacity covers the capsule and the text alike, so a tab that is both chosen and
        // disabled is dimmed as a whole.
        painter.setOpacity(isEnabled() ? 1 : 0.35);
        if (isChecked()) {
            QPainterPath capsule;
            capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
            painter.fillPath(capsule, Palette::accent());
        }
        content(isChecked() ? QColor(Qt::white) : AIPanelColors::secondaryText())
            .paint(painter, rect().marginsRemoved(QMargins(10, 5, 10, 5)));
    }

private:
    SymbolText content(const QColor& colour) const {
        return {QString::fromUtf8(AIPanelTabs::systemImage(tab_)), 10, toQString(AIPanelTabs::label(tab_)),
                Palette::systemFont(12, QFont::Medium), colour, 5};
    }

    AIPanelTab tab_;
};

// One row of the provider menu: mark, name, a badge while unusable, a tick when active.
class ProviderMenuRow : public QAbstractButton {
public:
    ProviderMenuRow(const AISettingsPopoverModel::MenuRow& row, QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 5, 8, 5);
        layout->setSpacing(8);
        auto* logo = new AIProviderLogo(row.provider, this);
        logo->setFixedSize(14, 14);
        layout->addWidget(logo);
        layout->addWidget(new SymbolTextLabel({{}, 0, toQString(row.name), Palette::systemFont(12), Palette::primary(), 0},
                                              {}, this));
        if (row.badge) {
            layout->addWidget(new AIPillBadge(toQString(*row.badge), {}, {}, this));
        }
        layout->addStretch(1);
        if (row.isActive) {
            layout->addWidget(new SymbolTextLabel({QStringLiteral("checkmark"), 10, {}, {}, Palette::accent(), 0}, {}, this));
        }
        setMinimumWidth(160);
        // The mouse passes through the mark, labels and badge, so the row acts as one button over
        // its whole area. This has to come after the last child is added, as later ones would be
        // missed.
        for (QWidget* child : findChildren<QWidget*>()) {
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }

    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (underMouse()) {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 5, 5);
            painter.fillPath(shape, Palette::white(0.08));
        }
    }
    // The highlight is read from underMouse() at paint time, so entering and leaving must each ask
    // for a repaint.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
};

}  // namespace

// The model and the key state are held by reference and must stay alive while the picker is in
// use.
SharedProviderPicker::SharedProviderPicker(AISettingsPopoverModel& model, AIKeyState& keyState, QWidget* parent)
    : QAbstractButton(parent), model_(model), keyState_(keyState) {
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] { toggleMenu(); });
}

void SharedProviderPicker::refresh() {
    // The name's width changes with the provider, so the header's layout has to ask for the size
    // again; a repaint alone would keep the old width.
    updateGeometry();
    update();
}

QSize SharedProviderPicker::sizeHint() const {
    const SymbolText name{{}, 0, toQString(displayName(keyState_.activeProvider.get())), Palette::systemFont(11, QFont::Medium),
                          AIPanelColors::secondaryText(), 0};
    const QSize nameSize = name.sizeHint();
    // Mark, gap, name, gap and chevron in a row, then the padding. A name of 40 by 13 gives 12 + 5
    // + 40 + 5 + 8 = 70 by 13, and 86 by 21 with the margins.
    return QSize(12 + 5 + nameSize.width() + 5 + 8, std::max(12, nameSize.height())).grownBy(QMargins(8, 4, 8, 4));
}

void SharedProviderPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.fillPath(capsule, Palette::white(0.08));
    const QRect inner = rect().marginsRemoved(QMargins(8, 4, 8, 4));
    // QRect::center() gives a whole pixel, so half a pixel is added to reach its middle. With the
    // inner box 13 high from y = 4, the centre is 10 and the mark runs from 4.5 to 16.5. The
    // chevron's 3.5 is its half height of 4 less the same half pixel.
    paintProviderLogo(painter, keyState_.activeProvider.get(), QRectF(inner.left(), inner.center().y() - 6 + 0.5, 12, 12));
    const SymbolText name{{}, 0, toQString(displayName(keyState_.activeProvider.get())), Palette::systemFont(11, QFont::Medium),
                          AIPanelColors::secondaryText(), 0};
    const QRect nameBox(inner.left() + 17, inner.top(), name.sizeHint().width(), inner.height());
    name.paint(painter, nameBox);
    Symbols::paint(painter, "chevron.up.chevron.down", QRectF(nameBox.right() + 5, inner.center().y() - 3.5, 8, 8),
                   AIPanelColors::tertiaryText());
}

// Gives an empty list while the menu is closed or has no content. Only direct children are taken,
// in the order toggleMenu made them, which is the order of the model's rows.
std::vector<QAbstractButton*> SharedProviderPicker::menuRows() const {
    std::vector<QAbstractButton*> rows;
    if (Popover* open = menu(); open != nullptr && open->content() != nullptr) {
        for (auto* row : open->content()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
            rows.push_back(row);
        }
    }
    return rows;
}

void SharedProviderPicker::toggleMenu() {
    // The builder reads the model's rows when it runs, so the badges and the tick show the state
    // at that moment. The content has no parent until setContent takes it.
    menu_.toggle([this] {
        auto* menu = new Popover(this);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(4, 4, 4, 4);
        column->setSpacing(2);
        for (const auto& row : model_.menuRows()) {
            auto* button = new ProviderMenuRow(row, content);
            // The provider is copied because row is a reference that ends with the loop, long
            // before a click. The menu is closed before the model acts on the pick.
            connect(button, &QAbstractButton::clicked, this, [this, provider = row.provider] {
                if (Popover* open = menu_.current()) {
                    open->close();
                }
                model_.pick(provider);
            });
            column->addWidget(button);
        }
        applyPopoverGlassFix(*content);
        menu->setContent(content);
        menu->showAnchored(this, Popover::ArrowEdge::top);
        return menu;
    });
}

// Both parameters are moved into members first, so the body reads inputs_ and context_. The
// context's keyState and update must not be null, as the model takes them by reference. The host's
// onRun is copied, since showTab needs it again.
AISettingsPopover::AISettingsPopover(Inputs inputs, AIPanelContext context, std::function<void()> onDismiss,
                                     QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), context_(std::move(context)) {
    model_ = std::make_unique<AISettingsPopoverModel>(*context_.keyState, *context_.update, inputs_.isPluginMode,
                                                      inputs_.onRun, std::move(onDismiss), context_.offeredProviders);
    applyPopoverGlassFix(*this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // 380 points wide, as tall as the content of the moment (see event()).
    setFixedWidth(380);

    // This layout and tabHolder_ keep the places of the banner and the tab in the column, so
    // either can be replaced without disturbing the order.
    bannerHolder_ = new QVBoxLayout;
    bannerHolder_->setContentsMargins(10, 8, 10, 0);
    column->addLayout(bannerHolder_);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 10, 12, 8);
    header->setSpacing(8);
    auto* tabBar = new QHBoxLayout;
    tabBar->setSpacing(4);
    for (AIPanelTab tab : AIPanelTabs::allCases()) {
        auto* button = new AITabButton(tab, this);
        connect(button, &QAbstractButton::clicked, this, [this, tab] { model_->selectTab(tab); });
        tabBar->addWidget(button);
        tabButtons_.push_back(button);
    }
    header->addLayout(tabBar);
    header->addStretch(1);
    picker_ = new SharedProviderPicker(*model_, *context_.keyState, this);
    header->addWidget(picker_);
    column->addLayout(header);

    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerColours = divider->palette();
    dividerColours.setColor(QPalette::Window, Palette::withOpacity(Palette::secondary(), 0.4));
    divider->setPalette(dividerColours);
    column->addWidget(divider);

    tabHolder_ = new QVBoxLayout;
    tabHolder_->setContentsMargins(14, 14, 14, 14);
    column->addLayout(tabHolder_);

    observeValue(this, model_->tab, [this](AIPanelTab tab) { showTab(tab); });
    const auto headerRefresh = [this](const auto&) { refreshHeader(); };
    observeValue(this, context_.keyState->configuredProviders, headerRefresh);
    observeValue(this, context_.keyState->activeProvider, headerRefresh);
    const auto bannerRefresh = [this](const auto&) { refreshBanner(); };
    observeValue(this, context_.update->availableVersion, bannerRefresh);
    observeValue(this, context_.update->dismissed, bannerRefresh);
    // Draws the starting state. A repeated call does no harm, because each of these methods
    // replaces or overwrites what the last one left.
    refreshBanner();
    refreshHeader();
    showTab(model_->tab.get());
}

AISettingsPopover::~AISettingsPopover() = default;

QAbstractButton* AISettingsPopover::tabButton(AIPanelTab tab) const {
    // The buttons are stored in the order of allCases(), so that list must give the action tab
    // first and the config tab second.
    return tabButtons_[tab == AIPanelTab::action ? 0 : 1];
}

bool AISettingsPopover::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest && window() != this) {
        // The popover window follows the content's height as an answer, a banner or a tab comes.
        QTimer::singleShot(0, this, [this] { window()->adjustSize(); });
    }
    return QWidget::event(event);
}

void AISettingsPopover::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs at each show event, so it can come more than once for one popover.
    model_->appeared();
}

// The old tab is deleted before the new one is made, so the holder has at most one widget. A
// config tab therefore asks for its model anew each time it is shown.
void AISettingsPopover::showTab(AIPanelTab tab) {
    if (current_ != nullptr) {
        delete current_;
        current_ = nullptr;
    }
    if (tab == AIPanelTab::config) {
        current_ = new AIConfigTab(context_, this);
    } else {
        // The process's runner may answer after this popover has closed and been deleted: the
        // answer then goes straight to the host, and only an open popover closes itself.
        auto run = [onRun = inputs_.onRun, popover = QPointer<AISettingsPopover>(this)](const std::string& text) {
            if (popover) {
                popover->model_->run(text);
            } else if (onRun) {
                onRun(text);
            }
        };
        current_ = new AIActionTab({inputs_.selectedCount, inputs_.productContext, inputs_.examples,
                                    AIButtonRules::placeholder(inputs_.placeholder), inputs_.isPluginMode,
                                    std::move(run)},
                                   context_, this);
    }
    tabHolder_->addWidget(current_);
    // The tab may have changed through the model and not by a click, so the buttons are set again
    // here.
    refreshHeader();
}

// Asks the model again which tabs can be chosen, so a provider change shows at once. Enabled and
// checked are set apart from each other: a tab can be both checked and disabled.
void AISettingsPopover::refreshHeader() {
    for (AIPanelTab tab : AIPanelTabs::allCases()) {
        QAbstractButton* button = tabButton(tab);
        button->setEnabled(model_->isTabEnabled(tab));
        button->setChecked(model_->tab.get() == tab);
        button->update();
    }
    picker_->refresh();
}

// A new banner is built instead of changing the old one, so it takes the version and address the
// model gives now.
void AISettingsPopover::refreshBanner() {
    const bool shows = model_->showsUpdateBanner();
    if (banner_ != nullptr) {
        delete banner_;
        banner_ = nullptr;
    }
    if (shows) {
        banner_ = new AIUpdateBanner(toQString(model_->updateBannerVersion()), toQString(model_->updateBannerURL()), this);
        connect(banner_, &AIUpdateBanner::dismissRequested, this, [this] { model_->dismissUpdateBanner(); });
        bannerHolder_->addWidget(banner_);
    }
    // An empty layout still counts its margins, so without a banner the top one goes to 0 and the
    // header moves up by 8.
    bannerHolder_->setContentsMargins(10, shows ? 8 : 0, 10, 0);
}

}  // namespace vantrel

#include "VantrelKit/UI/QVGuideOverlay.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "Platform/UI/Palette.hpp"

namespace vantrel {

namespace {

constexpr int kMargin = 10;
constexpr double kSpotlightInset = -3;

}  // namespace

QVGuideOverlay::QVGuideOverlay(QWidget* parent) : QWidget(parent) {
    setObjectName("QVGuideOverlay");
    // The overlay itself never takes the pointer; only its card does.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    card_ = new QWidget(parent);
    card_->setObjectName("QVGuideCard");
    card_->setAutoFillBackground(true);
    QPalette palette = card_->palette();
    palette.setColor(QPalette::Window, Palette::popoverBackground());
    card_->setPalette(palette);
    card_->setFixedWidth(kCardWidth);
    auto* layout = new QVBoxLayout(card_);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(6);
    counter_ = new QLabel(card_);
    counter_->setFont(Palette::systemFont(Palette::kCaptionFontSize));
    counter_->setStyleSheet(QString("color: %1").arg(Palette::secondary().name()));
    title_ = new QLabel(card_);
    title_->setFont(Palette::systemFont(Palette::kSystemFontSize + 1, QFont::DemiBold));
    text_ = new QLabel(card_);
    text_->setWordWrap(true);
    layout->addWidget(counter_);
    layout->addWidget(title_);
    layout->addWidget(text_);
    auto* buttons = new QHBoxLayout;
    skip_ = new QPushButton(tr("Skip Tour"), card_);
    next_ = new QPushButton(tr("Next"), card_);
    next_->setDefault(true);
    buttons->addWidget(skip_);
    buttons->addStretch(1);
    buttons->addWidget(next_);
    layout->addLayout(buttons);
    connect(next_, &QPushButton::clicked, this, [this] {
        if (onNext) onNext();
    });
    connect(skip_, &QPushButton::clicked, this, [this] {
        if (onSkip) onSkip();
    });
    parent->installEventFilter(this);
    hide();
    card_->hide();
}

void QVGuideOverlay::showStep(const QVTimingGuideRun& run, QWidget* spotlight) {
    const auto* step = run.currentStep();
    if (!step) return dismiss();
    counter_->setText(tr("Step %1 of %2").arg(run.currentStepIndex() + 1).arg(run.steps().size()));
    title_->setText(QString::fromStdString(step->title));
    text_->setText(QString::fromStdString(step->text));
    next_->setVisible(!step->isDone);
    spotlight_ = spotlight;
    layoutCard();
    show();
    raise();
    card_->show();
    card_->raise();
    update();
}

void QVGuideOverlay::dismiss() {
    spotlight_ = nullptr;
    hide();
    card_->hide();
}

bool QVGuideOverlay::cardVisible() const { return card_->isVisible(); }

void QVGuideOverlay::layoutCard() {
    QWidget* parent = parentWidget();
    setGeometry(parent->rect());
    card_->adjustSize();
    card_->move((parent->width() - card_->width()) / 2, parent->height() - card_->height() - kMargin);
}

bool QVGuideOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) layoutCard();
    return QWidget::eventFilter(watched, event);
}

void QVGuideOverlay::paintEvent(QPaintEvent*) {
    if (!spotlight_ || !spotlight_->isVisible()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF target = QRectF(QRect(spotlight_->mapTo(parentWidget(), QPoint(0, 0)), spotlight_->size()))
                              .adjusted(kSpotlightInset, kSpotlightInset, -kSpotlightInset, -kSpotlightInset);
    painter.setPen(QPen(Palette::accent(), 2));
    painter.setBrush(Palette::withOpacity(Palette::accent(), 0.08));
    painter.drawRoundedRect(target, 8, 8);
}

}  // namespace vantrel

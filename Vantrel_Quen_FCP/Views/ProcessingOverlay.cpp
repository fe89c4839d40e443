/*
 * Covers its parent's content with a translucent layer that shows a turning logo, the phase,
 * optional progress and a Cancel button. Values come in through setValues, which decides what is
 * visible, and the only way out is the onCancel callback. The logo runs by itself: its timer
 * merely asks for repaints, and each paint works out the angle from the time since it was shown,
 * so late ticks don't slow the turn.
 */
#include "Vantrel_Quen_FCP/Views/ProcessingOverlay.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/SymbolTextButton.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "Vantrel_Quen_FCP/Model/ProcessingOverlayRules.hpp"
#include "Vantrel_Quen_FCP/Views/ProductLogo.hpp"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace vantrel {

namespace {

constexpr double kTurnSeconds = 1.4;

// The product's mark, fitted to 64 points square, turning about its vertical axis once every 1.4
// seconds for as long as it is shown.
class SpinningLogo : public QWidget {
public:
    explicit SpinningLogo(QWidget* parent) : QWidget(parent) {
        setFixedSize(64, 64);
        // About 60 repaints a second.
        timer_.setInterval(16);
        connect(&timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    }

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        // Restarted at each showing, so the logo always begins facing the front.
        clock_.start();
        timer_.start();
    }
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        // Stopped while hidden, so a finished run leaves no timer firing in the background.
        timer_.stop();
    }
    void paintEvent(QPaintEvent*) override {
        // The whole turns are dropped next and the fraction becomes the angle: 2100 ms is 1.5
        // turns, fraction 0.5, angle pi. Its cosine of -1 draws the mark at full width, mirrored.
        const double turns = clock_.isValid() ? clock_.elapsed() / 1000.0 / kTurnSeconds : 0.0;
        const double angle = 2 * std::numbers::pi * (turns - std::floor(turns));
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A turn about the vertical axis, seen from the front: the mark narrows to its edge and
        // widens again, mirrored on its back.
        painter.translate(width() / 2.0, height() / 2.0);
        painter.scale(std::cos(angle), 1.0);
        // The rectangle is centred on the origin, which was moved to the middle of the widget, so
        // the scaling narrows the mark towards its centre and not towards the left edge.
        paintProductLogo(painter, QRectF(-width() / 2.0, -height() / 2.0, width(), height()));
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
};

}  // namespace

ProcessingOverlay::ProcessingOverlay(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(new SpinningLogo(this), 0, Qt::AlignHCenter);
    column->addSpacing(8);
    phase_ = makeTextLabel({}, Palette::systemFont(14, QFont::Medium), Palette::primary(), this);
    column->addWidget(phase_, 0, Qt::AlignHCenter);
    progressRow_ = new QWidget(this);
    auto* progressColumn = new QVBoxLayout(progressRow_);
    progressColumn->setContentsMargins(0, 4, 0, 0);
    progressColumn->setSpacing(4);
    bar_ = new QProgressBar(progressRow_);
    bar_->setFixedSize(180, 6);
    bar_->setTextVisible(false);
    // Steps of a tenth of a percent move the bar more smoothly than whole percents would.
    bar_->setRange(0, 1000);
    progressColumn->addWidget(bar_);
    auto* numbers = new QWidget(progressRow_);
    numbers->setFixedWidth(180);
    auto* numbersRow = new QHBoxLayout(numbers);
    numbersRow->setContentsMargins(0, 0, 0, 0);
    percent_ = makeTextLabel({}, Palette::monospacedDigitFont(12), Palette::secondary(), numbers);
    numbersRow->addWidget(percent_);
    numbersRow->addStretch(1);
    remaining_ = makeTextLabel({}, Palette::systemFont(12), Palette::tertiary(), numbers);
    numbersRow->addWidget(remaining_);
    progressColumn->addWidget(numbers);
    column->addWidget(progressRow_, 0, Qt::AlignHCenter);
    column->addSpacing(24);
    cancel_ = new SymbolTextButton({{}, 0, tr("Cancel"), Palette::systemFont(12), Palette::secondary(), 0}, {}, this);
    connect(cancel_, &QAbstractButton::clicked, this, [this] {
        // Looked up at the click, so the owner may set the callback after construction; with none
        // set, Cancel does nothing.
        if (onCancel) {
            onCancel();
        }
    });
    column->addWidget(cancel_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // Starts with the progress row hidden, so no empty bar appears before the first values arrive.
    setValues({}, std::nullopt, std::nullopt);
}

void ProcessingOverlay::setValues(const std::string& statusLabel, std::optional<double> progress,
                                  const std::optional<std::string>& estimatedTimeRemaining) {
    phase_->setText(toQString(ProcessingOverlayRules::phaseText(statusLabel)));
    // The remaining time sits inside this row too, so without a fraction it stays out of sight
    // even if an estimate is given. The bar and the percentage then keep their old values, unseen.
    progressRow_->setVisible(progress.has_value());
    if (progress) {
        // The bar takes whole steps, so the fraction is rounded to the nearest thousandth: 0.4567
        // becomes 457.
        bar_->setValue(static_cast<int>(std::lround(ProcessingOverlayRules::clampedProgress(*progress) * 1000)));
        percent_->setText(toQString(ProcessingOverlayRules::percentText(*progress)));
    }
    remaining_->setVisible(estimatedTimeRemaining.has_value());
    remaining_->setText(toQString(estimatedTimeRemaining.value_or("")));
    setTextColour(remaining_, Palette::tertiary());
}

void ProcessingOverlay::paintEvent(QPaintEvent*) {
    // In place of the platform's ultra-thin material over the whole tool.
    QPainter painter(this);
    // At 82 percent opacity the tool underneath stays faintly visible.
    painter.fillRect(rect(), Palette::withOpacity(Palette::windowBackground(), 0.82));
}

// An ignored mouse event would go on to the parent widget; accepting both press and release ends
// the click here.
void ProcessingOverlay::mousePressEvent(QMouseEvent* event) { event->accept(); }
void ProcessingOverlay::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

}  // namespace vantrel

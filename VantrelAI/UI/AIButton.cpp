/*
 * Draws the sparkle button and opens the settings popover from it. The icon state is not stored:
 * iconState() derives it from the shared key state and draft whenever it is needed, and observers
 * of those objects call refreshState(). While a run is going, a timer calls refreshState() for
 * each frame, which updates the glow and asks for a repaint; paintEvent() then draws the turning
 * gradient. Both read the same clock, so glow and gradient belong to the same animation.
 */
#include "VantrelAI/UI/AIButton.hpp"

#include "Platform/UI/ObserveValue.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Popover.hpp"
#include "Platform/UI/Symbols.hpp"
#include "VantrelAI/Keychain/AIKeyState.hpp"
#include "VantrelAI/State/AIDraftState.hpp"
#include "VantrelAI/UI/AIPanelColors.hpp"
#include "VantrelAI/UI/AISettingsPopover.hpp"

#include <QConicalGradient>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace vantrel {

namespace {

QColor colourOf(AIButtonRules::Color colour, double opacity = 1) {
    return QColor::fromRgbF(static_cast<float>(colour.red), static_cast<float>(colour.green),
                            static_cast<float>(colour.blue), static_cast<float>(opacity));
}

// The sparkle glyph in a 13-point box centred in the button.
QRectF glyphBox(const QRect& bounds) {
    return QRectF(bounds.center().x() - 6.5 + 0.5, bounds.center().y() - 6.5 + 0.5, 13, 13);
}

}  // namespace

AIButton::AIButton(Inputs inputs, QWidget* parent) : AIButton(std::move(inputs), AIPanelContext::shared(), parent) {}

AIButton::AIButton(Inputs inputs, AIPanelContext context, QWidget* parent)
    : QAbstractButton(parent), inputs_(std::move(inputs)), context_(std::move(context)) {
    setFixedSize(18, 18);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // About 60 frames a second; the timer runs only in the running state.
    animation_.setInterval(16);
    connect(&animation_, &QTimer::timeout, this, [this] { refreshState(); });
    clock_.start();
    const auto refresh = [this](const auto&) { refreshState(); };
    observeValue(this, context_.keyState->configuredProviders, refresh);
    observeValue(this, context_.draft->isRouting, refresh);
    observeValue(this, context_.draft->didCompleteMutation, refresh);
    observeValue(this, context_.draft->didAnswerQuestion, refresh);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The flags are cleared before the popover is toggled, so content built by this click no
        // longer finds a finished run marked as done.
        AIButtonRules::clearDoneFlags(*context_.draft);
        togglePopover();
    });
    refreshState();
}

AIButton::~AIButton() = default;

AIButtonRules::SparkleState AIButton::iconState() const {
    return AIButtonRules::iconState(*context_.keyState, *context_.draft);
}

// Null when no popover is open, when it is hidden, or when its content is of another type.
AISettingsPopover* AIButton::popoverContent() const {
    Popover* open = popover_.current();
    return open != nullptr && open->isVisible() ? qobject_cast<AISettingsPopover*>(open->content()) : nullptr;
}

// Serves both as the observers' callback and as the timer's tick, so it must bear being called
// many times in the same state: it reuses the glow and leaves a running timer alone.
void AIButton::refreshState() {
    const auto state = iconState();
    setToolTip(QString::fromStdString(AIButtonRules::helpText(state)));
    const bool running = state == AIButtonRules::SparkleState::running;
    if (running) {
        // The glow breathes with the frame: a shadow of the glow colour around the glyph.
        const auto frame = AIButtonRules::sparkleFrame(clock_.elapsed() / 1000.0);
        auto* glow = qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect());
        // The effect is created on the first frame of a run and found again through
        // graphicsEffect() on later ones.
        if (glow == nullptr) {
            glow = new QGraphicsDropShadowEffect(this);
            glow->setOffset(0, 0);
            setGraphicsEffect(glow);
        }
        glow->setColor(colourOf(AIButtonRules::kGlowColor, frame.glowOpacity));
        glow->setBlurRadius(frame.glowRadius * 2);
        // Starting an active QTimer again would restart its interval, so it is started only once
        // per run.
        if (!animation_.isActive()) {
            animation_.start();
        }
    } else {
        animation_.stop();
        // Qt deletes the installed effect here, so no pointer to it is kept and the next run
        // creates a new one.
        setGraphicsEffect(nullptr);
    }
    update();
}

void AIButton::togglePopover() {
    popover_.toggle([this] {
        // The content is built anew at each opening, so its first tab follows the state of the moment.
        auto* popover = new Popover(this);
        // The callback holds a QPointer, which turns null when the popover is deleted; a late call
        // to close then does nothing.
        auto* content = new AISettingsPopover(inputs_, context_, [popover = QPointer<Popover>(popover)] {
                                                  if (popover) {
                                                      popover->close();
                                                  }
                                              });
        popover->setContent(content);
        // A press on this button while the popover is open closes the popover and goes no further;
        // it is still a click on the button, which clears the done flags.
        connect(popover, &Popover::dismissed, this, [this, popover = QPointer<Popover>(popover)] {
            // The press is in global coordinates and is mapped to the button before the test. A
            // press elsewhere also dismisses the popover but leaves the done flags as they are.
            const auto press = popover ? popover->closingPress() : std::nullopt;
            if (press && rect().contains(mapFromGlobal(*press))) {
                AIButtonRules::clearDoneFlags(*context_.draft);
            }
        });
        popover->showAnchored(this, Popover::ArrowEdge::bottom);
        return popover;
    });
}

void AIButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = glyphBox(rect());
    const auto state = iconState();
    if (state != AIButtonRules::SparkleState::running) {
        Symbols::paint(painter, "sparkles", box, colourOf(AIButtonRules::kRestColor));
        // In the 18-point button the glyph box runs from 2 to 15, so the disc starts at 15 - 8 + 2
        // = 9 and ends at 17: it overhangs the glyph by 2 points and still lies within the widget.
        if (state == AIButtonRules::SparkleState::done) {
            // The tick in two levels: a green disc with a white mark, at the bottom-trailing corner.
            const QRectF tick(box.right() - 8 + 2, box.bottom() - 8 + 2, 8, 8);
            painter.setPen(Qt::NoPen);
            painter.setBrush(AIPanelColors::doneGreen());
            painter.drawEllipse(tick);
            Symbols::paint(painter, "checkmark", tick.adjusted(1.8, 1.8, -1.8, -1.8), Qt::white);
        }
        return;
    }
    // The turning gradient shows only through the glyph's shape.
    const auto frame = AIButtonRules::sparkleFrame(clock_.elapsed() / 1000.0);
    const qreal scale = devicePixelRatioF();
    // The image is sized in device pixels, 26 by 26 at a scale of 2, and its pixel ratio lets the
    // code below go on drawing in points. It is cleared first because a new QImage holds undefined
    // pixels.
    QImage glyph((box.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    glyph.setDevicePixelRatio(scale);
    glyph.fill(Qt::transparent);
    {
        // This painter lives in its own block so that it has finished with the image before the
        // image is drawn.
        QPainter inner(&glyph);
        inner.setRenderHint(QPainter::Antialiasing);
        const QRectF local(QPointF(0, 0), box.size());
        Symbols::paint(inner, "sparkles", local, Qt::white);
        // SourceIn keeps the gradient only where the glyph has already left opaque pixels, so the
        // white drawn before serves as a mask.
        inner.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // Conical gradients run counter-clockwise in Qt, so the negated angle turns the colours
        // clockwise as it grows.
        QConicalGradient gradient(local.center(), -frame.angleDegrees);
        const auto& colours = AIButtonRules::kGradientColors;
        for (std::size_t index = 0; index < colours.size(); ++index) {
            // Spreads the colours evenly from 0 to 1: five of them would sit at 0, 0.25, 0.5, 0.75
            // and 1. The division needs at least two colours.
            gradient.setColorAt(static_cast<double>(index) / static_cast<double>(colours.size() - 1),
                                colourOf(colours[index]));
        }
        inner.fillRect(local, gradient);
    }
    painter.drawImage(box.topLeft(), glyph);
}

}  // namespace vantrel

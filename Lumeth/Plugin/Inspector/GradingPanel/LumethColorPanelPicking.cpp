// Picking on the grading panel. The declaration pick: the user says what a spot of the frame should
// be (grey, skin, foliage, sky) and clicks it in the mini viewer or the host viewer; the scope
// sampler then measures, frame after frame, how far that spot lies from where such a colour
// belongs. "Set from screen": the next click on the mini viewer's picture reads the rendered colour
// there, and the active puck's picked controls take it, as one write group. Both read the frame the
// shader rendered, so a pick sees the grade as it is previewed.

#include "Lumeth/Plugin/Inspector/GradingPanel/LumethColorPanelController.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "Lumeth/Plugin/Grading/LumethGradingColor.hpp"
#include "Lumeth/Plugin/Inspector/GradingPanel/LumethSurfaceCircleView.hpp"
#include "Lumeth/Plugin/OSC/LumethOSCGuide.hpp"
#include "Lumeth/Plugin/Library/Views/LumethViewHelpers.hpp"
#include "Platform/Text/RegularExpression.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Symbols.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVLane.hpp"
#include "VantrelKit/UI/QVFloatingPanel.hpp"
#include "VantrelKit/UI/QVMiniViewerView.hpp"
#include "VantrelKit/UI/QVTimelineLanesView.hpp"

namespace vantrel {

namespace {

constexpr const char* kPickModeKey = "lumethViewerPickMode";
constexpr int kEscapeKey = Qt::Key_Escape;

struct DeclarationTexts {
    const char* title;
    const char* tooltip;
};

DeclarationTexts declarationTexts(std::int64_t declaration) {
    switch (declaration) {
    case 1:
        return {"Sample skin", "Click a face in the frame. The cross shows how far the skin is from where skin "
                               "belongs - drag the puck the other way until it centres."};
    case 2:
        return {"Sample foliage", "Click grass or leaves in the frame. The cross shows how far they are from where "
                                  "foliage belongs - drag the puck the other way until it centres."};
    case 3:
        return {"Sample sky", "Click clear sky in the frame. Sky varies more than anything else you can sample, so "
                              "treat this one as approximate - drag the puck the other way until the cross centres."};
    default:
        return {"Sample grey", "Click something in the frame that should be grey. The cross shows how far off it is - "
                               "drag the puck the other way until it centres."};
    }
}

// The colour the screen shows at a point, as sRGB components from 0 to 1; nothing off every screen.
std::optional<std::array<double, 3>> LumethScreenColorAt(QPoint global) {
    QScreen* screen = QGuiApplication::screenAt(global);
    if (screen == nullptr) return std::nullopt;
    const QPoint local = global - screen->geometry().topLeft();
    const QImage pixel = screen->grabWindow(0, local.x(), local.y(), 1, 1).toImage();
    if (pixel.isNull()) return std::nullopt;
    const QColor colour = pixel.pixelColor(0, 0);
    return std::array<double, 3>{colour.redF(), colour.greenF(), colour.blueF()};
}

// Watches the application's events while a pick is armed: a press may be the pick, a move updates
// the cursor and Escape ends the pick.
class PickMonitor : public QObject {
public:
    explicit PickMonitor(std::function<bool(QEvent*)> handler) : handler_(std::move(handler)) {
        qApp->installEventFilter(this);
    }
    ~PickMonitor() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        // Only the events that reach a widget, once (not again for each of its windows).
        return object->isWidgetType() && handler_(event);
    }

private:
    std::function<bool(QEvent*)> handler_;
};

}  // namespace

std::string LumethPickDeclarationTitle(std::int64_t declaration) {
    return LumethUIText(declarationTexts(declaration).title).toStdString();
}

std::string LumethPickDeclarationTooltip(std::int64_t declaration) {
    return LumethUIText(declarationTexts(declaration).tooltip).toStdString();
}

std::size_t LumethColorPanelController::pickRingIndex() const {
    for (std::size_t i = 0; i < std::min(ringCount(), circles_.size()); ++i) {
        if (ringAtIndex(i) == LumethRingKind::hue) return i;
    }
    return 0;
}

std::map<std::string, LumethPickKind> LumethColorPanelController::picksForActivePuck(const QVTimeline& timeline,
                                                                                    const std::string& source) const {
    const auto scoped = registry(&timeline);
    const LumethGradingDeclarations declared = declarations(source, scoped);
    auto picks = declared.picks();
    if (picks.empty()) return {};
    const std::size_t ring = pickRingIndex();
    const std::size_t active = ring < circles_.size() ? circles_[ring]->activePuck() : 0;
    const std::string activeName = puckNameAt(active, ring, declared);
    const auto puckNames = declared.puckNames();
    const bool anyNamed = std::any_of(puckNames.begin(), puckNames.end(), [](const auto& n) { return !n.second.empty(); });
    const auto drivable = drivableKeys(timeline);
    std::erase_if(picks, [&](const auto& pick) {
        if (!drivable.contains(pick.first)) return true;
        const auto named = puckNames.find(pick.first);
        const std::string name = named == puckNames.end() ? std::string() : named->second;
        return name.empty() ? anyNamed : name != activeName;
    });
    return picks;
}

bool LumethColorPanelController::hasDrivablePicks(const QVTimeline& timeline, const std::string& source) const {
    const auto picks = declarations(source, registry(&timeline)).picks();
    const auto drivable = drivableKeys(timeline);
    return std::any_of(picks.begin(), picks.end(), [&](const auto& pick) { return drivable.contains(pick.first); });
}

void LumethColorPanelController::refreshHeaderButtons(const QVTimeline& timeline, const std::string& source) {
    if (pickButton_ == nullptr) return;
    const auto kinds = LumethSurfaceRingKinds(utf16FromUTF8(source));
    const bool hueRing = std::find(kinds.begin(), kinds.end(), LumethRingKind::hue) != kinds.end();
    // The compact editor may leave the mini viewer out of reach: the pick then needs the host
    // viewer's controls, shown and placed on screen.
    const auto state = QVInstanceStateForAPI(apiManager_);
    const bool viewerTakesPick = (!state || state->oscMasterVisible()) && LumethHasViewerReference();
    const bool compact = lanesView_ != nullptr && lanesView_->editorCompactMode();
    const bool shown = hueRing && (!compact || viewerTakesPick);
    pickButton_->setVisible(shown);
    if (!shown && picking_) disarmPicking();
    pickButton_->setText(QString::fromStdString(LumethPickDeclarationTitle(pickDeclaration_)));
    pickButton_->setToolTip(QString::fromStdString(LumethPickDeclarationTooltip(pickDeclaration_)));
    refreshSlotButtons(&timeline, source);
    layoutHeaderButtons();
    const int mask = (addSlotButton_->isHidden() ? 0 : 1) + (removeSlotButton_->isHidden() ? 0 : 2) +
                     (pickSourceButton_->isHidden() ? 0 : 4);
    if (mask != wellRowMask_) {
        wellRowMask_ = mask;
        applyPanelLayout();
    }
}

void LumethColorPanelController::showPickMenu() {
    if (pickButton_ == nullptr) return;
    auto* menu = new QMenu(pickButton_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setToolTipsVisible(true);
    for (std::int64_t declaration = 0; declaration <= 3; ++declaration) {
        QAction* item = menu->addAction(QString::fromStdString(LumethPickDeclarationTitle(declaration)));
        item->setToolTip(QString::fromStdString(LumethPickDeclarationTooltip(declaration)));
        item->setCheckable(true);
        item->setChecked(declaration == pickDeclaration_);
        item->setData(qlonglong(declaration));
        QObject::connect(item, &QAction::triggered, context_.get(), [this, declaration] { choosePickDeclaration(declaration); });
    }
    menu->popup(pickButton_->mapToGlobal(QPoint(0, pickButton_->height())));
}

void LumethColorPanelController::choosePickDeclaration(std::int64_t declaration) {
    pickDeclaration_ = declaration;
    if (sampler_) sampler_->pickUV = {};
    if (LumethSurfaceCircleView* hue = hueCircle()) hue->setCastAvailable(false);
    setDeclarationSentence(std::nullopt);
    armPicking();
    refreshPuck();
}

void LumethColorPanelController::armPicking() {
    disarmPicking();
    picking_ = true;
    if (const auto state = QVInstanceStateEnsureForAPI(apiManager_)) state->setValue(kPickModeKey, 1);
    // The host's viewer takes the pick's click: the popover beside the panel stays open for it.
    if (lanesView_ != nullptr) lanesView_->setPopoversLetPressesThrough(true);
    tintPickButtons();
    installPickMonitors();
}

void LumethColorPanelController::disarmPicking() {
    const bool wasArmed = picking_ || screenPickArmed_;
    picking_ = false;
    screenPickArmed_ = false;
    if (lanesView_ != nullptr) lanesView_->setPopoversLetPressesThrough(false);
    if (wasArmed) {
        if (const auto state = QVInstanceStateForAPI(apiManager_)) state->setValue(kPickModeKey, 0);
    }
    tintPickButtons();
    pickMonitors_.clear();
    if (wasArmed) {
        if (QVMiniViewerView* viewer = miniViewer()) viewer->unsetCursor();
    }
}

void LumethColorPanelController::tintPickButtons() {
    const auto tint = [](QToolButton* button, bool active) {
        if (button == nullptr) return;
        const QColor colour = active ? Palette::accent() : Palette::secondary();
        button->setStyleSheet(QString("color: %1;").arg(colour.name(QColor::HexArgb)));
        if (!button->icon().isNull()) button->setIcon(Symbols::icon("eyedropper.halffull", colour, 11));
    };
    tint(pickButton_, picking_);
    tint(pickSourceButton_, screenPickArmed_);
}

void LumethColorPanelController::installPickMonitors() {
    pickMonitors_.clear();
    pickMonitors_.push_back(std::make_unique<PickMonitor>([this](QEvent* event) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* press = static_cast<QMouseEvent*>(event);
            return press->button() == Qt::LeftButton && handlePickPress(press->globalPosition());
        }
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() != kEscapeKey) return false;
            disarmPicking();
            return true;
        default: return false;
        }
    }));
    // The crosshair shows over the picture, where a click picks.
    if (QVMiniViewerView* viewer = miniViewer()) viewer->setCursor(Qt::CrossCursor);
}

bool LumethColorPanelController::handlePickPress(QPointF globalPoint) {
    if (!picking_ && !screenPickArmed_) return false;
    QVMiniViewerView* viewer = miniViewer();
    std::optional<LumethUV> uv;
    if (viewer != nullptr && viewer->window() != nullptr && viewer->isVisible()) {
        const QPointF local = viewer->mapFromGlobal(globalPoint);
        const QVRect content = viewer->contentRectInViewPoints();
        if (viewer->rect().contains(local.toPoint()) && !LumethPointInMiniChrome(viewer, local) && !content.isEmpty()) {
            const FxOSCPoint point = viewer->viewPointFromWidget(local);
            const double u = (point.x - content.x) / content.width;
            const double v = (point.y - content.y) / content.height;
            // View points count v up from the bottom; the sampler counts rows from the top.
            if (u >= 0 && u < 1 && v >= 0 && v < 1) uv = LumethUV{u, 1 - v};
        }
    } else if (picking_) {
        logWarning(__FILE__, __func__, __LINE__, "[Pick] no mini viewer in the popover content view");
    }
    if (!sampler_) sampler_ = std::make_unique<LumethScopeSampler>();
    if (screenPickArmed_) {
        // "Set from screen" takes the colour under the click wherever it lands: the clip's own
        // pixel in the mini viewer, else what the screen shows there (the host's viewer, say).
        disarmPicking();
        // The mini viewer's picture is read from its copy in memory: its GPU may still be drawing
        // the next frame.
        std::optional<std::array<double, 3>> rgb;
        if (uv) {
            const QImage picture = viewer->processedImage().convertToFormat(QImage::Format_RGBA8888);
            rgb = LumethScopeSampler::probePixels(picture.constBits(), static_cast<std::uint32_t>(picture.width()),
                                                  static_cast<std::uint32_t>(picture.height()), *uv);
        } else {
            rgb = LumethScreenColorAt(globalPoint.toPoint());
        }
        if (rgb) schedulePickWrite(*rgb, true);
        return true;
    }
    // A declaration's pick reads the mini viewer; a click elsewhere goes on (the host's viewer
    // takes it through its on-screen control).
    if (!uv) return false;
    sampler_->pickUV = *uv;
    sampleOnce();
    disarmPicking();
    return true;
}

void LumethColorPanelController::mainViewerPickRequested(const Notification& notification) {
    const std::string uuid = QVInstanceUUIDForAPI(apiManager_);
    if (uuid.empty() || notificationValueOr<std::string>(notification, "uuid", "") != uuid || !panelVisible()) return;
    if (notificationValueOr<int>(notification, "mode", 0) == 0) return;
    const double u = notificationValueOr<double>(notification, "u", -1);
    const double v = notificationValueOr<double>(notification, "v", -1);
    if (!sampler_) sampler_ = std::make_unique<LumethScopeSampler>();
    // Object coordinates count v up from the bottom; the sampler counts rows from the top.
    sampler_->pickUV = {u, 1 - v};
    sampleOnce();
    disarmPicking();
}

void LumethColorPanelController::togglePickFromClip() {
    if (screenPickArmed_) return;
    disarmPicking();
    screenPickArmed_ = true;
    tintPickButtons();
    installPickMonitors();
}

void LumethColorPanelController::schedulePickWrite(std::array<double, 3> rgb, bool activePuckOnly) {
    if (pickWriteInFlight_) {
        logWarning(__FILE__, __func__, __LINE__, "[Pick] a colour write is already in flight, dropping this one");
        return;
    }
    pickWriteInFlight_ = true;
    QTimer::singleShot(0, context_.get(), [this, rgb, activePuckOnly] {
        pickWriteInFlight_ = false;
        if (!panelVisible()) return;
        endPuckDrag("an eyedropper write arrived");
        applyPickedRGB(rgb, activePuckOnly);
    });
}

void LumethColorPanelController::applyPickedRGB(std::array<double, 3> rgb, bool activePuckOnly) {
    const QVTimeline* timeline = currentTimeline();
    if (timeline == nullptr) return;
    const std::string source = entrySource(timeline);
    const auto picks = activePuckOnly ? picksForActivePuck(*timeline, source)
                                      : declarations(source, registry(timeline)).picks();
    if (picks.empty()) return;

    const LumethRGB linear{LumethSRGBDecode(rgb[0]), LumethSRGBDecode(rgb[1]), LumethSRGBDecode(rgb[2])};
    const LumethOKLab lab = LumethLinearToOKLab(linear);
    const double chroma = std::hypot(lab.a, lab.b);
    double hue = std::atan2(lab.b, lab.a) * 180 / std::numbers::pi;
    if (hue < 0) hue += 360;
    if (chroma < kLumethAchromaticChroma) hue = -1;
    const double saturation = std::clamp(chroma / 0.33, 0.0, 1.0);
    const double luma = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
    const double luminance = LumethRec709Luma(linear);
    const double signedHue = std::fmod(hue + 540, 360) - 180;

    const double fraction = editFraction();
    const auto drivable = drivableKeys(*timeline);
    QVTimeline edited = *timeline;
    bool changed = false;
    for (QVLane& lane : edited.lanes) {
        const auto bare = LumethBareKeyForLane(lane, selectedRackEntryID_);
        if (!bare) continue;
        const auto kind = picks.find(*bare);
        if (kind == picks.end() || !drivable.contains(lane.key)) continue;
        std::vector<double> values = QVTimelineLaneValueAtFraction(lane, fraction);
        const std::int64_t keypose = QVLaneNearestKeyposeIndex(lane, fraction);
        if (values.empty() || keypose == kQVNotFound) continue;
        // Plain bounds (infinite when the lane has none): an optional here trips GCC's
        // maybe-uninitialized warning in optimised builds.
        const bool hasMin = !lane.componentMin.empty();
        const bool hasMax = !lane.componentMax.empty();
        const double min0 = hasMin ? lane.componentMin[0] : -std::numeric_limits<double>::infinity();
        const double max0 = hasMax ? lane.componentMax[0] : std::numeric_limits<double>::infinity();
        const auto scaled = [&](double value) {
            if (hasMax && max0 > 1.5) value *= 100;
            return std::min(std::max(value, min0), max0);
        };
        switch (kind->second) {
        case LumethPickKind::hue:
            if (hue < 0) continue;
            values[0] = hasMin && min0 < 0 ? signedHue : hue;
            break;
        case LumethPickKind::saturation: values[0] = scaled(saturation); break;
        case LumethPickKind::luma: values[0] = scaled(luma); break;
        case LumethPickKind::lumaLinear: values[0] = scaled(luminance); break;
        case LumethPickKind::color:
            if (values.size() < 3) {
                logWarning(__FILE__, __func__, __LINE__, "[Pick] " + lane.key + " asks for pick=color but is not a colour control");
                continue;
            }
            std::copy(rgb.begin(), rgb.end(), values.begin());
            break;
        case LumethPickKind::none: continue;
        }
        lane = QVLaneBySettingValuesAtIndex(lane, keypose, std::move(values));
        changed = true;
    }
    if (!changed) return;
    beginWriteGroup("eyedropper");
    publish(edited);
    endWriteGroup("eyedropper");
    refreshPuck();
}

}  // namespace vantrel

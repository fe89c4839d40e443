// The kit's shared views: the help panel as the drawing plug-in fills it, and the mini viewer with
// the base renderer's handles over a test picture.
#include "Hosts/Screenshots/ScreenshotGallery.hpp"
#include "VantrelKit/UI/QVCodeEditorView.hpp"
#include "VantrelKit/UI/QVCommunityTokenDialog.hpp"
#include "VantrelKit/UI/QVHelpPanel.hpp"
#include "VantrelKit/UI/QVGuideOverlay.hpp"
#include "VantrelKit/UI/QVMiniViewerView.hpp"
#include "VantrelKit/UI/QVTimelineInspectorView.hpp"
#include "VantrelKit/UI/QVTimelineLanesView.hpp"

#include <cmath>
#include <map>
#include <memory>

#include "Platform/UI/Popover.hpp"

namespace vantrel {

namespace {

// A 16:9 picture with a soft diagonal gradient and a bright disc, so the fit and the handles read.
std::shared_ptr<GPUTexture> testPicture(GPUDevice& device) {
    // 320 by 180 is 16:9, the same shape as the 1920 by 1080 that the scenes pass along with this
    // texture. At four bytes a pixel the buffer comes to 230,400 bytes, reserved up front.
    constexpr std::uint32_t width = 320, height = 180;
    std::vector<std::uint8_t> pixels;
    pixels.reserve(width * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const double u = x / double(width), v = y / double(height);
            // Both offsets are measured in picture widths: v runs over the height, so its offset
            // is scaled by 9/16 before the distance is taken. Without that factor the disc would
            // come out as an ellipse. The radius of 0.09 is about 29 pixels, around the point x =
            // 198, y = 81.
            const bool disc = std::hypot(u - 0.62, (v - 0.45) * 9.0 / 16.0) < 0.09;
            // Since u and v stay below 1, the gradient keeps red within 40 to 160, green within 60
            // to 120 and blue within 90 to 150. The casts to a byte therefore only drop fractions
            // and never wrap. New factors have to stay inside 0 to 255 too.
            pixels.insert(pixels.end(), {std::uint8_t(disc ? 250 : 40 + 120 * u), std::uint8_t(disc ? 210 : 60 + 60 * v),
                                         std::uint8_t(disc ? 90 : 150 - 60 * u), 255});
        }
    }
    auto texture = device.makeTexture({width, height, GPUPixelFormat::rgba8Unorm, GPUTextureUsage::shaderRead, 1});
    // Rows are packed without padding, so the stride is width * 4, or 1280 bytes.
    texture->replaceRegion({0, 0, width, height}, pixels.data(), width * 4);
    return texture;
}

// A timeline with a blended opacity, a held position and a single-keypose scale.
QVTimeline inspectorTimeline() {
    QVTimeline timeline;
    QVLane opacity = QVLane::laneWithKey("Opacity", "Opacity");
    QVKeyPose fadeIn = QVKeyPose::keyposeAtTime(0, {0});
    // Assigning an interval gives the stretch from 0 to 0.35 something to leave by. The keypose at
    // 0.35 gets none, as nothing follows it. This has to happen before the list below takes its
    // copy of fadeIn.
    fadeIn.outgoing = QVInterval{};
    opacity.keyposes = {fadeIn, QVKeyPose::keyposeAtTime(0.35, {100})};
    QVLane position = QVLane::laneWithKey("Position", "Position");
    QVKeyPose from = QVKeyPose::keyposeAtTime(0.1, {0.3, 0.35});
    from.outgoing = QVInterval{};
    QVKeyPose hold = QVKeyPose::keyposeAtTime(0.6, {0.62, 0.55});
    hold.outgoing = QVInterval{};
    // The interval must exist before the arrow reaches into it. Linked ends go with equal values:
    // the keyposes at 0.6 and 0.9 both hold {0.62, 0.55}, so a change to one belongs in the other
    // as well.
    hold.outgoing->endpointsLinked = true;
    position.keyposes = {from, hold, QVKeyPose::keyposeAtTime(0.9, {0.62, 0.55})};
    QVLane scale = QVLane::laneWithKey("Scale", "Scale");
    scale.keyposes = {QVKeyPose::keyposeAtTime(0, {100})};
    QVLane rotation = QVLane::laneWithKey("Rotation", "Rotation");
    rotation.keyposes = {QVKeyPose::keyposeAtTime(0, {30})};
    // The scenes further down pick keyposes by index pairs such as {1, 1}, so reordering these
    // lanes or their keyposes changes what they select or open.
    timeline.lanes = {opacity, position, scale, rotation};
    return timeline;
}

// Returns the concrete type rather than a QWidget, so that a scene can still reach the lanes view
// or start the guide before handing the widget over. The tab goes straight to the constructor; the
// scenes use 0 and 1.
std::unique_ptr<QVTimelineInspectorView> inspectorScene(int tab) {
    auto device = GPUDevice::systemDefault();
    auto inspector = std::make_unique<QVTimelineInspectorView>(inspectorTimeline(), tab);
    inspector->resize(QVTimelineInspectorView::kWidth, 420);
    inspector->setMiniViewerDelegate(std::make_shared<QVMiniViewerRenderer>());
    // The size given is six times the texture's on each side. Because the shape is the same, a
    // position expressed as a fraction lands on the same spot of the picture.
    inspector->miniViewer()->setSourceTexture(testPicture(*device), {1920, 1080});
    inspector->setClipDurationSeconds(4);
    // 0.4 sits on no keypose: it is past the last opacity one at 0.35 and 60% of the way from
    // position's 0.1 to its 0.6, as (0.4 - 0.1) / 0.5 = 0.6.
    inspector->setEditFraction(0.4);
    return inspector;
}

// The publishing-token form over a keyring of its own, with or without a token stored.
std::unique_ptr<QWidget> tokenScene(bool stored) {
    // The three callbacks each hold a share of this map, so it outlives this function and a token
    // written through one is seen by the others. A plain local captured by reference would dangle
    // once the dialog is returned.
    auto items = std::make_shared<std::map<std::string, std::string>>();
    // The key has to match the address given to the dialog below character for character, or the
    // lookup misses and the stored scene looks like the empty one.
    if (stored) (*items)["https://api.github.com"] = "ghp_example";
    QVCommunityTokenForm::Services keyring{
        [items](const std::string& api) -> std::optional<std::string> {
            // Looking up with find leaves the map untouched when there is no token, where
            // operator[] would insert an empty one. A miss is reported as nullopt.
            const auto found = items->find(api);
            return found == items->end() ? std::nullopt : std::optional(found->second);
        },
        [items](const std::string& api, const std::string& token) { (*items)[api] = token; },
        [items](const std::string& api) { return items->erase(api) > 0; }};
    return std::make_unique<QVCommunityTokenDialog>("https://api.github.com", nullptr, keyring);
}

// Here the view stands alone, so the renderer is given its timeline and edit fraction directly
// instead of through an inspector.
std::unique_ptr<QWidget> miniViewerScene() {
    auto device = GPUDevice::systemDefault();
    auto view = std::make_unique<QVMiniViewerView>(device);
    view->resize(360, 220);
    view->setSourceTexture(testPicture(*device), {1920, 1080});
    auto renderer = std::make_shared<QVMiniViewerRenderer>();
    QVTimeline timeline;
    QVLane position = QVLane::laneWithKey("Position", "Position");
    QVKeyPose start = QVKeyPose::keyposeAtTime(0, {0.3, 0.35});
    start.outgoing = QVInterval{};
    // The end point lies on the test picture's disc: x is the same 0.62, and 0.55 is 1 - 0.45, the
    // disc's height counted from the opposite edge. Moving the disc means moving this too.
    position.keyposes = {start, QVKeyPose::keyposeAtTime(1, {0.62, 0.55})};
    QVLane rotation = QVLane::laneWithKey("Rotation", "Rotation");
    rotation.keyposes = {QVKeyPose::keyposeAtTime(0, {30})};
    QVLane crop = QVLane::laneWithKey("Crop", "Crop");
    crop.keyposes = {QVKeyPose::keyposeAtTime(0, {0.8, 0.8, 0, 0})};
    timeline.lanes = {position, rotation, crop};
    renderer->setTimeline(timeline);
    // 1.0 is the time of the last position keypose, so position is exactly {0.62, 0.55} and not a
    // blend with the start. Rotation and crop have a single keypose each.
    renderer->setEditFraction(1.0);
    view->setRenderer(renderer);
    return view;
}

}  // namespace

// Each entry pairs a name with a function that builds the widget, so nothing is created while the
// list is put together. An entry may add a second function, which receives the shown widget and
// returns the one to picture.
std::vector<ScreenshotScene> kitViewScenes() {
    std::vector<ScreenshotScene> scenes;
    scenes.push_back({"QVHelpPanel", [] {
                          QVHelpGuide arrow = QVHelpGuide::guideWithTitle("Animating an Arrow",
                                                                          "Draw an arrow and make it grow", [] {});
                          QVHelpGuide viewer = QVHelpGuide::guideWithTitle("On-Screen Controls",
                                                                           "Move, scale and turn in the viewer", [] {});
                          // One guide is unavailable and the other completed, so a single panel
                          // shows both states. The guides are copied into the panel's vector
                          // further down, so they are set up first.
                          viewer.setEnabledProvider([] { return false; });
                          viewer.setDisabledSubtitle("Show the effect in the viewer to start this guide");
                          arrow.markCompleted();
                          QVHelpSection stroke = QVHelpSection::sectionWithTitle(
                              "Stroke", "Width, colour, dashes and markers of the selected layer's outline.", {});
                          stroke.setIcon("scribble");
                          // The reverse of the stroke section: rows but an empty text, where that
                          // one has text and no rows.
                          QVHelpSection shortcuts = QVHelpSection::sectionWithTitle(
                              "Shortcuts", "",
                              {QVHelpShortcut::shortcutWithKeysMarkup(
                                   "<kbd>Meta+V</kbd> / <kbd>Meta+X</kbd> / <kbd>Meta+B</kbd> / <kbd>Meta+G</kbd>",
                                   "Cursor / pen / rectangle / ellipse tool"),
                               QVHelpShortcut::shortcutWithKeysMarkup("<kbd>Ctrl+Z</kbd> / <kbd>Ctrl+Shift+Z</kbd>", "Undo / redo"),
                               QVHelpShortcut::shortcutWithKeysMarkup("<kbd>Shift</kbd> + drag a point or handle",
                                                                      "Lock the move to horizontal / vertical")});
                          shortcuts.setIcon("keyboard");
                          auto panel = std::make_unique<QVHelpPanel>("Skorra", "pencil.and.outline",
                                                                     std::vector<QVHelpGuide>{arrow, viewer},
                                                                     std::vector<QVHelpSection>{stroke, shortcuts});
                          // The panel takes its size from its content, unlike the scenes that set
                          // a fixed size, so longer texts change the picture's dimensions.
                          panel->adjustSize();
                          return std::unique_ptr<QWidget>(std::move(panel));
                      }});
    scenes.push_back({"QVMiniViewerView", miniViewerScene});
    scenes.push_back({"QVCodeEditorView", [] {
                          QVLane lane = QVLane::laneWithKey("Code", "Shader");
                          lane.valueType = kQVValueTypeCode;
                          lane.codeString =
                              "// #template generator\n"
                              "// #float label=\"Speed\" default=1\n"
                              "uniform float uSpeed;\n\n"
                              "void mainImage(out vec4 fragColor, in vec2 fragCoord)\n"
                              "{\n"
                              "\tvec2 uv = fragCoord / iResolution.xy;\n"
                              "\tfragColor = vec4(0.5 + 0.5 * cos(iTime * uSpeed + uv.xyx + vec3(0, 2, 4)), 1.0);\n"
                              "}\n";
                          // The main code never calls wave; the extra source is there to give the
                          // editor a second tab.
                          lane.codeTabs = std::vector<QVCodeTab>{{"Common", "float wave(float x) { return sin(x); }\n"}};
                          lane.codeSavable = true;
                          lane.codeSaveName = "Cosine Waves";
                          lane.codeSaveNamePlaceholder = "Shader name";
                          auto editor = std::make_unique<QVCodeEditorView>(lane);
                          editor->resize(560, 420);
                          return std::unique_ptr<QWidget>(std::move(editor));
                      }});
    scenes.push_back({"QVTimelineInspectorView", [] { return std::unique_ptr<QWidget>(inspectorScene(0)); }});
    scenes.push_back({"QVTimelineInspectorView-Advanced", [] {
                          auto inspector = inspectorScene(1);
                          // Selecting needs the lanes view, so it is done before the inspector is
                          // narrowed to a QWidget.
                          inspector->basicLanesView()->model().selectKeypose(QVTimelineLanesModel::KeyposeRef{1, 0});
                          return std::unique_ptr<QWidget>(std::move(inspector));
                      }});
    scenes.push_back({"QVKeyposePopover", [] { return std::unique_ptr<QWidget>(inspectorScene(0)); },
                      [](QWidget& shown) -> QWidget* {
                          // The cast is unchecked and holds only because this entry's own builder
                          // makes a QVTimelineInspectorView. Change the two together.
                          auto& inspector = static_cast<QVTimelineInspectorView&>(shown);
                          inspector.basicLanesView()->openKeyposePopover({1, 1});
                          // The search goes through the lanes view's descendants and gives null
                          // when no popover is among them, so the popover has to be opened first.
                          // Returning it makes the popover the subject instead of the whole
                          // inspector.
                          return inspector.basicLanesView()->findChild<Popover*>();
                      }});
    scenes.push_back({"QVCommunityTokenDialog", [] { return tokenScene(false); }});
    scenes.push_back({"QVCommunityTokenDialog-Stored", [] { return tokenScene(true); }});
    scenes.push_back({"QVGuideOverlay", [] {
                          auto inspector = inspectorScene(0);
                          // The guide is started while the scene is being built, and with no
                          // second function in this entry the inspector itself stays the subject.
                          inspector->restartBasicTimingGuide();
                          return std::unique_ptr<QWidget>(std::move(inspector));
                      }});
    return scenes;
}

}  // namespace vantrel

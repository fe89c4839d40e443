// The grading panel's gestures: puck drags on the circle views, each run of timeline writes inside a
// write group reported to the owner, the dragged values shown live in the mini viewer, the preview
// overrides (selection highlight, active slot) that never reach the timeline, and the pucks rebuilt
// from the lanes' values.

#include "Lumeth/Plugin/Inspector/GradingPanel/LumethColorPanelController.hpp"

#include <QToolButton>

#include <cmath>

#include "Lumeth/Plugin/Inspector/GradingPanel/LumethSurfaceCircleView.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethRackKeys.hpp"
#include "Platform/Text/RegularExpression.hpp"
#include "Platform/UI/Symbols.hpp"
#include "VantrelKit/QVLane.hpp"
#include "VantrelKit/QVMiniViewerRenderer.hpp"
#include "VantrelKit/UI/QVFloatingPanel.hpp"
#include "VantrelKit/UI/QVMiniViewerView.hpp"

namespace vantrel {

namespace {

// Wording for logs and group labels; a kind that is neither light nor hue reads as "surface".
const char* ringWord(LumethRingKind kind) {
    return kind == LumethRingKind::light ? "light" : kind == LumethRingKind::hue ? "hue" : "surface";
}


}  // namespace

// Finds the uniform that a directive marks for a preview role. Role 1 looks for the preview word
// "selection", role 2 for "active-key", and role 0 matches directives whose preview word is absent
// or is neither of these. The directive's name must equal kind and the uniform's type must equal
// type. For (2, "choice", "int"), a choice directive marked active-key and followed by "uniform
// int slot" gives "slot".
std::optional<std::string> LumethPreviewRoleUniform(std::string_view source, int role, std::string_view kind,
                                                    std::string_view type) {
    // Group 1 is the type and group 2 the name. Being static, the expression is built on the first
    // call and reused.
    static const RegularExpression uniform(u"\\buniform\\s+(float|int|vec2|vec3|vec4|bool)\\s+(\\w+)");
    const std::u16string text = utf16FromUTF8(source);
    const auto lines = LumethDirectiveLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto preview = lowercasedText(LumethAttributeWord(lines[i].rest, u"preview").value_or(u""));
        const int lineRole = preview == u"selection" ? 1 : preview == u"active-key" ? 2 : 0;
        // The directive's name is lowered but kind is not, so callers must pass kind in lower
        // case.
        if (lineRole != role || utf8FromUTF16(lowercasedText(lines[i].name)) != kind) continue;
        const std::size_t start = lines[i].range.location + lines[i].range.length;
        // The search stops where the next directive starts, or at the end of the text for the last
        // one. A directive with no uniform of its own therefore can't claim the one below the next
        // directive.
        const std::size_t end = i + 1 < lines.size() ? lines[i + 1].range.location : text.size();
        const auto match = uniform.firstMatch(text, TextRange{start, end - start});
        if (!match) continue;
        // A uniform of the wrong type doesn't end the search; a later directive with the same role
        // may still match.
        if (utf8FromUTF16(match->group(1)) == type) return utf8FromUTF16(match->group(2));
    }
    return std::nullopt;
}

// An index past the ring's pucks gives an empty name, which refreshReadout treats as a ring
// without a usable heading.
std::string LumethColorPanelController::puckNameAt(std::size_t puck, std::size_t ring,
                                                   const LumethGradingDeclarations& declared) const {
    const auto pucks = declared.pucksForRing(ring);
    return puck < pucks.size() ? pucks[puck].name : std::string();
}

// Gathers what the puck mapping functions need for one puck. The context keeps a pointer to
// responses, so that map has to outlive it; callers hold the map in a local rather than passing a
// temporary.
LumethPuckMapContext LumethColorPanelController::contextFor(std::size_t ring, std::size_t puck,
                                                            const QVTimeline& timeline,
                                                            const LumethGradingDeclarations& declared,
                                                            const LumethGradingDeclarations::Responses& responses) const {
    LumethPuckMapContext context;
    context.responses = &responses;
    context.puckName = puckNameAt(puck, ring, declared);
    context.drivable = drivableKeys(timeline);
    context.polar = LumethRingIsPolar(responses);
    context.fraction = editFraction();
    context.selectedEntry = selectedRackEntryID_;
    return context;
}

// --- drags -------------------------------------------------------------------------------------

void LumethColorPanelController::beginPuckDrag(std::size_t puck, std::size_t ring) {
    // Closes a drag whose end was not seen. The circle at ring is kept out of the cancelling,
    // since its own new drag is the one starting now.
    endPuckDragKeepingRing("lost mouse-up - a new drag began", ring);
    // Needed as well as the call above, which returns before clearing anything when no drag was
    // active.
    clearLivePreviewValues();
    const QVTimeline* timeline = currentTimeline();
    if (timeline == nullptr) {
        logWarning(__FILE__, __func__, __LINE__,
                   std::string("[Surface] ") + ringWord(ringAtIndex(ring)) + " puck " + std::to_string(puck) +
                       " drag began with no timeline, no group opened");
        return;
    }
    const std::string source = entrySource(timeline);
    const auto responses = declarations(source, registry(timeline)).responsesForRing(ring);
    const double fraction = editFraction();
    LumethLaneValues start;
    // Takes every lane the ring responds to, not just those of the dragged puck. Responses are
    // looked up by bare key, while the snapshot is stored under the full lane key. Lanes without
    // values at this fraction are left out.
    for (const QVLane& lane : timeline->lanes) {
        const auto bare = LumethBareKeyForLane(lane, selectedRackEntryID_);
        if (!bare || !responses.contains(*bare)) continue;
        auto values = valuesForLane(lane, fraction);
        if (!values.empty()) start[lane.key] = std::move(values);
    }
    // Taken once per drag: each move passes this same snapshot to LumethApplyPuckPosition along
    // with the current timeline.
    dragStartValues_ = std::move(start);
    puckDragActive_ = true;
    beginWriteGroup(std::string(ringWord(ringAtIndex(ring))) + " puck " + std::to_string(puck) + " drag");
    pushPreviewOverrides();
}

// Handles one move of a drag. It edits a copy of the timeline, hands that to the owner, then shows
// the changed lanes in the preview and the readout. Without a snapshot from beginPuckDrag, or with
// an empty one, nothing is written.
void LumethColorPanelController::applyPuckTo(LumethPuckPoint position, std::size_t puck, std::size_t ring) {
    const QVTimeline* current = currentTimeline();
    if (current == nullptr || !dragStartValues_ || dragStartValues_->empty()) return;
    const std::string source = entrySource(current);
    const auto scoped = registry(current);
    const LumethGradingDeclarations declared = declarations(source, scoped);
    const auto responses = declared.responsesForRing(ring);
    // The declarations are read afresh on each move, so the puck index is checked against the ring
    // as it is declared now.
    if (puck >= declared.pucksForRing(ring).size()) return;
    QVTimeline edited = *current;
    auto changed =
        LumethApplyPuckPosition(edited, contextFor(ring, puck, *current, declared, responses), position, *dragStartValues_);
    if (changed.empty()) return;
    // Collects the latest values of every lane touched since the drag began, while the push below
    // sends just the lanes this move changed.
    if (!liveDragValues_) liveDragValues_.emplace();
    for (const auto& [key, values] : changed) (*liveDragValues_)[key] = values;
    publish(edited);
    pushLivePreviewValues(changed);
    refreshReadout();
}

// Any running drag is ended first, so its write group is closed before the recentring opens its
// own and the copy below starts from the timeline as it stands afterwards.
void LumethColorPanelController::resetMappedControls(std::size_t puck, std::size_t ring) {
    endPuckDrag("recentred");
    const QVTimeline* current = currentTimeline();
    if (current == nullptr) return;
    const std::string source = entrySource(current);
    const auto scoped = registry(current);
    const LumethGradingDeclarations declared = declarations(source, scoped);
    const auto responses = declared.responsesForRing(ring);
    if (responses.empty() || puck >= declared.pucksForRing(ring).size()) return;
    QVTimeline edited = *current;
    // The group is opened after this test, so a recentring that changes no lane reports neither a
    // group nor a timeline to the owner.
    if (LumethRecentrePuck(edited, contextFor(ring, puck, *current, declared, responses)).empty()) return;
    beginWriteGroup("recentre");
    publish(edited);
    endWriteGroup("recentre");
    refreshPuck();
}

// Cancels the drag on every circle except keepRing, or on all of them when it is empty. That
// happens even when no drag is active; the rest of the work needs puckDragActive_.
void LumethColorPanelController::endPuckDragKeepingRing(const char* reason, std::optional<std::size_t> keepRing) {
    for (std::size_t i = 0; i < circles_.size(); ++i) {
        if (!keepRing || *keepRing != i) circles_[i]->cancelDrag();
    }
    if (!puckDragActive_) return;
    // Cleared before endWriteGroup runs the owner's callback, so a call back into this method
    // stops at the test above instead of ending the drag twice.
    puckDragActive_ = false;
    dragStartValues_.reset();
    endWriteGroup(reason);
    if (panelVisible()) refreshPuck();
    // The order matters. refreshPuck may already have pushed the overrides, and clearing drops
    // them again. Clearing also forgets pushedActiveKey_, so the push that follows can't take its
    // "nothing changed" exit.
    clearLivePreviewValues();
    pushPreviewOverrides();
}

// --- write groups ------------------------------------------------------------------------------

void LumethColorPanelController::beginWriteGroup(const std::string& label) {
    // Groups don't nest. One that is still open is closed first, so the owner sees an end before
    // the next begin and its callbacks stay paired.
    if (writeGroupOpen_) {
        logWarning(__FILE__, __func__, __LINE__,
                   "[Surface] a write group was still open when \"" + label +
                       "\" began - a mouse-up was lost; closing it first");
        endWriteGroup("superseded by a new write");
    }
    writeGroupOpen_ = true;
    if (onDragBegin) onDragBegin();
}

// Does nothing when no group is open, so callers may end one without checking and onDragEnd runs
// once for each group opened. The reason passed in is not used.
void LumethColorPanelController::endWriteGroup(const std::string&) {
    if (!writeGroupOpen_) return;
    writeGroupOpen_ = false;
    if (onDragEnd) onDragEnd();
}

// The panel keeps no copy of what it hands over. Code that runs afterwards asks currentTimeline()
// again to see the result.
void LumethColorPanelController::publish(const QVTimeline& timeline) {
    if (onTimelineMutated) onTimelineMutated(timeline);
}

// --- live values and overrides -----------------------------------------------------------------

void LumethColorPanelController::pushLivePreviewValues(const std::map<std::string, std::vector<double>>& values) {
    QVMiniViewerRenderer* shown = renderer();
    if (shown == nullptr) return;
    // The fraction comes from the renderer on show, not from the panel's own editFraction().
    const double fraction = shown->editFraction();
    for (const auto& [label, lane] : values) shown->setLiveValues(lane, label, fraction);
    redrawPreview();
}

void LumethColorPanelController::clearLivePreviewValues() {
    liveDragValues_.reset();
    // With no remembered key, the next pushPreviewOverrides sends its values even if they equal
    // the last ones. This holds without a renderer too.
    pushedActiveKey_.reset();
    if (QVMiniViewerRenderer* shown = renderer()) {
        shown->clearLiveValues();
        redrawPreview();
    }
}

void LumethColorPanelController::redrawPreview() {
    QVMiniViewerView* viewer = measuredMini_ ? measuredMini_.data() : miniViewer();
    if (viewer == nullptr) return;
    viewer->setNeedsDisplay();
    viewer->setHandlesNeedDisplay();
}

// Sends the selection flag and the active slot's number to the preview as live values, for
// whichever of the two uniforms the source declares. With neither declared it does nothing.
void LumethColorPanelController::pushPreviewOverrides() {
    const QVTimeline* timeline = currentTimeline();
    if (timeline == nullptr) return;
    const std::string source = entrySource(timeline);
    const auto selection = LumethPreviewRoleUniform(source, 1, "bool", "bool");
    const auto activeKey = LumethPreviewRoleUniform(source, 2, "choice", "int");
    if (!selection && !activeKey) return;
    const QVMiniViewerRenderer* shown = renderer();
    const double fraction = shown != nullptr ? shown->editFraction() : 0;
    const std::int64_t number = activeKey ? activeKeyNumber() : 0;
    // Runs on every puck refresh, so it stops here when the number, the selection flag and the
    // fraction all match the last push. Fractions closer than 1e-9 count as equal; a step from
    // 0.25 to 0.5 pushes again.
    if (pushedActiveKey_ && *pushedActiveKey_ == number && pushedSelection_ == showSelectionActive_ &&
        std::abs(pushedActiveKeyFraction_ - fraction) < 1e-9) {
        return;
    }
    pushedActiveKey_ = number;
    pushedSelection_ = showSelectionActive_;
    pushedActiveKeyFraction_ = fraction;
    std::map<std::string, std::vector<double>> overrides;
    // Live values are addressed by lane key, so the bare uniform name is combined with the
    // selected rack entry.
    const auto keyed = [&](const std::string& uniform) {
        return LumethRackLaneKey(selectedRackEntryID_, uniform);
    };
    if (selection) overrides[keyed(*selection)] = {showSelectionActive_ ? 1.0 : 0.0};
    if (activeKey) overrides[keyed(*activeKey)] = {double(number)};
    pushLivePreviewValues(overrides);
}

// Zero stands for no timeline, an active puck that belongs to no slot instance, or a puck without
// a number.
std::int64_t LumethColorPanelController::activeKeyNumber() const {
    const QVTimeline* timeline = currentTimeline();
    if (timeline == nullptr) return 0;
    const auto puck = activeSlotPuck(*timeline, entrySource(timeline));
    return puck && puck->number ? *puck->number : 0;
}

// --- the pucks ---------------------------------------------------------------------------------

void LumethColorPanelController::refreshPuck() {
    const QVTimeline* timeline = currentTimeline();
    if (timeline == nullptr || circles_.empty()) return;
    const std::string source = entrySource(timeline);
    resolveRings(source);
    if (pickSourceButton_ != nullptr) {
        const bool shown = hasDrivablePicks(*timeline, source);
        // Shown when some pick can be driven at all, but enabled just when the active puck has
        // picks of its own.
        pickSourceButton_->setVisible(shown);
        pickSourceButton_->setEnabled(shown && !picksForActivePuck(*timeline, source).empty());
    }
    refreshHeaderButtons(*timeline, source);
    const LumethSurfaceCircleView* hue = hueCircle();
    // The sentence stays while the hue circle has a cast, a declaration is picked and the pick
    // button is not hidden; otherwise the hint goes back to its placeholder. isHidden() tests the
    // button's own state, so a closed parent window does not count as hiding it.
    if (!(hue != nullptr && hue->castAvailable() && pickDeclaration_ != 0 && pickButton_ != nullptr &&
          !pickButton_->isHidden())) {
        setDeclarationSentence(std::nullopt);
    }
    const double fraction = editFraction();
    const auto scoped = registry(timeline);
    const LumethGradingDeclarations declared = declarations(source, scoped);
    for (std::size_t ring = 0; ring < std::min(ringCount(), circles_.size()); ++ring) {
        LumethSurfaceCircleView& view = *circles_[ring];
        const auto responses = declared.responsesForRing(ring);
        // A ring that drives nothing is emptied explicitly, or it would keep the pucks and axes of
        // the previous source.
        if (responses.empty()) {
            view.setXAxisLive(false);
            view.setYAxisLive(false);
            view.setPucks({});
            continue;
        }
        const bool polar = LumethRingIsPolar(responses);
        // On a polar ring both axes are live from the start. Otherwise an axis is live once some
        // response has a non-zero part along it: a single response with x 0.5 and y 0 leaves y
        // dead.
        bool xLive = polar, yLive = polar;
        for (const auto& [key, response] : responses) {
            xLive = xLive || response.x != 0;
            yLive = yLive || response.y != 0;
        }
        view.setPolarAxes(polar);
        const auto entries = declared.pucksForRing(ring);
        LumethSurfacePucks pucks;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            auto puck = std::make_shared<LumethSurfacePuck>();
            puck->name = entries[i].name;
            // A known symbol name becomes an icon and any other text is drawn as it stands.
            // Without a symbol the puck shows its number, such as "3", or "G" if it has none.
            if (!entries[i].symbol.empty()) {
                if (Symbols::has(entries[i].symbol)) {
                    puck->iconSymbol = entries[i].symbol;
                } else {
                    puck->textGlyph = entries[i].symbol;
                }
            } else {
                puck->textGlyph = entries[i].number ? std::to_string(*entries[i].number) : "G";
            }
            // Text that doesn't begin with a number also gives 0, because strtod returns zero when
            // it can convert nothing.
            puck->trackRadius = entries[i].track.empty() ? 0.0 : std::strtod(entries[i].track.c_str(), nullptr);
            const auto context = contextFor(ring, i, *timeline, declared, responses);
            puck->position = LumethDerivePuckPosition(*timeline, context, [&](const QVLane& lane) {
                return valuesForLane(lane, fraction);
            });
            pucks.push_back(std::move(puck));
        }
        view.setXAxisLive(xLive);
        view.setYAxisLive(yLive);
        view.setPucks(std::move(pucks));
    }
    pushPreviewOverrides();
    // Runs after setPucks, because the readout asks each circle for its active puck.
    refreshReadout();
}

}  // namespace vantrel

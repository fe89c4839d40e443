#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/FxPlug/FxHostAPI.hpp"
#include "VantrelKit/QVBezierPath.hpp"

namespace vantrel {

// The layer parameter and the process-wide snapshots of the drawing plug-in.
//
// Parameter 211 holds the layer list, index 0 topmost, as the standard base64 text (no line
// breaks) of the kit's layer blob; empty text means no layers. The snapshots are shared by every
// instance in the process, last writer wins; any thread may read or write them (each is swapped
// under its own lock).

inline constexpr FxParameterID kSkorraLayerParameterID = 211;

// The layer list in the parameter text: empty for empty text, and for text that is not base64, a
// blob the kit cannot read, or layers holding numbers that are not finite (those are logged).
std::vector<QVBezierPath> SkorraLayerPathsFromParameterText(std::string_view text);
// The parameter text of a layer list. Every writer goes through it, so it never stores a number
// the readers refuse: a layer whose geometry holds one is left out, a static value that is not
// finite takes a new layer's default (both logged).
std::string SkorraParameterTextFromLayerPaths(std::span<const QVBezierPath> layers);

// The parameter's text read inside a host action; empty without a host. Main thread.
std::string SkorraReadLayerParameterText(FxAPIManager* apiManager, const void* owner);
// Writes the text to parameter 211 as one undo step (named `undoName` when given) and stores it as
// the layer-blob snapshot. False when there is no host or it refused. Main thread.
bool SkorraWriteLayerParameterText(FxAPIManager* apiManager, const void* owner, const std::string& text,
                                   std::optional<std::string> undoName);

// Reads parameter 211 inside a host action (so the read is allowed outside a render) and decodes
// it. Never fails: a null manager, a host without actions or an unreadable value give no layers.
// `owner` identifies the caller to the host (null: the action interface). Main thread.
std::vector<QVBezierPath> SkorraReadLayerPaths(FxAPIManager* apiManager, const void* owner);
// Writes the layer list to parameter 211 as one undo step (named `undoName` when given) and
// stores the same text as the layer-blob snapshot. False when the host refused. Main thread.
bool SkorraWriteLayerPaths(FxAPIManager* apiManager, const void* owner, std::span<const QVBezierPath> layers,
                           std::optional<std::string> undoName);

// Whether every number the layer holds is finite.
bool SkorraLayerNumbersAreFinite(const QVBezierPath& layer);
// The layer with each static value that is not finite set to a new layer's default; nothing when
// its points, corner radii, shape or shape keyposes hold a number that is not finite.
std::optional<QVBezierPath> SkorraLayerWithFiniteNumbers(const QVBezierPath& layer);

// The layer-blob snapshot: the last text written to parameter 211 by an editing surface.
void SkorraSetLayerBlobSnapshot(std::optional<std::string> text);
std::optional<std::string> SkorraLayerBlobSnapshot();
// The UI-state snapshot: the last UI-state JSON text read or written.
void SkorraSetUIStateSnapshot(std::optional<std::string> text);
std::optional<std::string> SkorraUIStateSnapshot();

// The output size in pixels of the last render. A side of 0 or less (or not a number) is ignored.
void SkorraSetOutputSize(float width, float height);
struct SkorraSize {
    float width = 0.0f;
    float height = 0.0f;
};
// Nothing while no positive size was stored.
std::optional<SkorraSize> SkorraOutputSize();

}  // namespace vantrel

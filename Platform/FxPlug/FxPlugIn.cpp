#include "Platform/FxPlug/FxPlugIn.hpp"

namespace vantrel {

bool FxTileableEffect::scheduleInputs(std::vector<FxImageTileRequest>& requests, const std::vector<std::uint8_t>&,
                                      FxTime renderTime, FxError*) {
    requests = {FxImageTileRequest{FxImageSource::clip, renderTime, true, 0}};
    return true;
}

bool FxTileableEffect::sourceTileRect(FxRect& sourceTileRect, std::size_t sourceIndex,
                                      const std::vector<FxImageTile>& sources, const FxRect& destinationTileRect,
                                      const FxImageTile&, const std::vector<std::uint8_t>&, FxTime, FxError*) {
    sourceTileRect = sourceIndex < sources.size() ? sources[sourceIndex].imagePixelBounds : destinationTileRect;
    return true;
}

const FxImageTile* fxImageTileForParameterID(const std::vector<FxImageTile>& tiles, FxParameterID parameterID) {
    for (const auto& tile : tiles) {
        if (tile.imageSource == FxImageSource::imageParameter && tile.parameterID == parameterID) return &tile;
    }
    return nullptr;
}

const char* fxParameterKindName(FxParameterKind kind) {
    switch (kind) {
    case FxParameterKind::floatSlider: return "float";
    case FxParameterKind::intSlider: return "int";
    case FxParameterKind::angleSlider: return "angle";
    case FxParameterKind::percentSlider: return "percent";
    case FxParameterKind::toggle: return "toggle";
    case FxParameterKind::popupMenu: return "popup";
    case FxParameterKind::color: return "color";
    case FxParameterKind::point: return "point";
    case FxParameterKind::string: return "string";
    case FxParameterKind::custom: return "custom";
    case FxParameterKind::imageReference: return "image";
    case FxParameterKind::group: return "group";
    }
    return "unknown";
}

}  // namespace vantrel

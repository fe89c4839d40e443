/*
 * Runs one effect plug-in instance against an in-memory host and renders single frames with it.
 * Construction sets the timing, creates the instance and lets it declare its parameters; only then
 * can values be set by name or number. Rendering a frame asks the plug-in for its state and the
 * inputs it wants, uploads those pictures into reused textures, has the plug-in draw into a
 * destination texture and reads that back if asked. Input slots and the destination last between
 * frames, so an unchanged picture costs no copy. Plug-in failures that are reported or caught
 * become FxHostError with a kind and a detail.
 */
#include "Hosts/FxHost/FxEffectHost.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <sstream>

#include "Hosts/FxHost/FxHostError.hpp"
#include "Platform/GPU/GPUCommandBuffer.hpp"
#include "Platform/GPU/GPUPixelConversion.hpp"

namespace vantrel {

namespace {

// Pictures arrive and leave top row first; the tiles a plug-in sees hold the bottom row first, as
// the host's image space counts y upwards, so a shader's pixel (0, 0) is the bottom-left one.
constexpr GPURowOrder kPictureRows = GPURowOrder::reversed;

// Built once on first use, as 8-bit input has only 256 values. Bytes up to 10 fall on the linear
// part of the sRGB curve (10/255 = 0.0392), those from 11 on use the power; 128 gives about 0.216.
const std::array<std::uint16_t, 256>& srgbToLinearHalf() {
    static const auto table = [] {
        std::array<std::uint16_t, 256> out{};
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            out[i] = GPUFloatToHalf(static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4)));
        }
        return out;
    }();
    return table;
}

// All or nothing: a single bad piece gives an empty result, which callers take as "not numbers".
// "1, 2" gives 1 and 2, while "1,,2", "3px" and an empty text give nothing.
std::vector<double> numbersFromText(const std::string& text) {
    std::vector<double> out;
    std::stringstream stream(text);
    std::string piece;
    while (std::getline(stream, piece, ',')) {
        std::size_t used = 0;
        try {
            out.push_back(std::stod(piece, &used));
        } catch (const std::exception&) {
            return {};
        }
        // stod stops at the first character it cannot use, so the rest of the piece has to be
        // checked: blanks may follow, anything else refuses the text.
        if (piece.find_first_not_of(" \t", used) != std::string::npos) return {};
    }
    return out;
}

}  // namespace

FxEffectHost::FxEffectHost(std::shared_ptr<FxPlugInLibrary> library, const std::string& principalClassName,
                           Settings settings, std::shared_ptr<GPUDevice> device)
    : library_(std::move(library)),
      device_(device ? std::move(device) : GPUDevice::systemDefault()),
      settings_(settings),
      host_(std::make_unique<FxInMemoryHost>()) {
    // Written as a negated comparison so that a NaN rate is refused too.
    if (settings_.width == 0 || settings_.height == 0 || !(settings_.frameRate > 0)) {
        throw FxHostError(FxHostError::Kind::project, "The frame size and rate must be positive.",
                          std::to_string(settings_.width) + "x" + std::to_string(settings_.height));
    }
    const auto& description = library_->principalClass(principalClassName);
    FxInMemoryHost::Timing timing;
    // With a scale of 1000 ticks per frame, one frame is a whole number of ticks even for
    // fractional rates: 24 gives 1000/24000 and 29.97 gives 1000/29970.
    const std::int32_t timescale = static_cast<std::int32_t>(std::lround(settings_.frameRate * 1000));
    timing.effectStart = FxTime{0, timescale};
    timing.effectDuration = FxTime::fromSeconds(settings_.durationSeconds, timescale);
    timing.frameDuration = FxTime{1000, timescale};
    // Set before the instance is made, as the plug-in is handed the host at creation and may ask
    // for the timing there.
    host_->setTiming(timing);
    FxError error;
    try {
        instance_ = description.makeInstance(*host_);
    } catch (const std::exception& e) {
        throw FxHostError(FxHostError::Kind::render, "The effect could not be created.", e.what());
    }
    if (!instance_) throw FxHostError(FxHostError::Kind::render, "The effect could not be created.", "no instance");
    // The order matters: parameters are only added once the properties call has succeeded.
    if (!instance_->properties(properties_, &error) || !instance_->addParameters(&error)) {
        throw FxHostError(FxHostError::Kind::render, "The effect could not set up its parameters.", error.description);
    }
}

FxEffectHost::~FxEffectHost() {
    // The instance's code lives in the library, so it goes first; textures may be in flight.
    instance_.reset();
    if (device_) device_->waitIdle();
}

// Finds the parameter, converts the JSON value to the type its kind needs, and stores it in the
// host. A value that does not fit raises an error and leaves the stored one untouched.
void FxEffectHost::setParameter(const std::string& nameOrID, const nlohmann::json& value, std::optional<FxTime> time) {
    std::optional<FxParameterDefinition> definition;
    for (const auto& candidate : host_->definitions()) {
        // Matches the name or the decimal identifier; the first definition that fits either way
        // wins, so a parameter named "3" can hide the one with identifier 3 if it comes earlier.
        if (candidate.name == nameOrID || std::to_string(candidate.parameterID) == nameOrID) {
            definition = candidate;
            break;
        }
    }
    if (!definition) {
        throw FxHostError(FxHostError::Kind::parameter, "The effect has no parameter '" + nameOrID + "'.", nameOrID);
    }
    // Returns the error for the caller to throw, so each refusal carries the same wording and the
    // offending value.
    auto refuse = [&]() -> FxHostError {
        return FxHostError(FxHostError::Kind::parameter,
                           "The parameter '" + definition->name + "' cannot take that value.",
                           nameOrID + " = " + value.dump());
    };
    // Accepts a number array or a comma-separated text and demands a minimum count; extra numbers
    // are passed on. Other JSON types leave the list empty and are refused, as each caller asks
    // for at least one.
    auto components = [&](std::size_t minimum) {
        std::vector<double> out;
        if (value.is_array()) {
            for (const auto& element : value) {
                if (!element.is_number()) throw refuse();
                out.push_back(element.get<double>());
            }
        } else if (value.is_string()) {
            out = numbersFromText(value.get<std::string>());
        }
        if (out.size() < minimum) throw refuse();
        return out;
    };
    FxParameterValue converted;
    switch (definition->kind) {
    case FxParameterKind::floatSlider:
    case FxParameterKind::angleSlider:
    case FxParameterKind::percentSlider:
    case FxParameterKind::intSlider:
        if (value.is_number()) {
            converted = value.get<double>();
        } else {
            // Lets a slider take "12.5" or [12.5]; only the first number counts.
            converted = components(1).front();
        }
        break;
    case FxParameterKind::popupMenu: {
        if (value.is_number()) {
            // A number is taken as the entry's index and is not compared with the entry count
            // here.
            converted = value.get<double>();
            break;
        }
        if (!value.is_string()) throw refuse();
        const auto& entries = definition->menuEntries;
        auto found = std::find(entries.begin(), entries.end(), value.get<std::string>());
        if (found == entries.end()) throw refuse();
        // The position in the menu is the value: with the entries "Low" and "High", the text
        // "High" gives 1. Of two equal names the first is taken.
        converted = static_cast<std::int64_t>(found - entries.begin());
        break;
    }
    case FxParameterKind::toggle:
        if (value.is_boolean()) {
            converted = value.get<bool>();
        } else if (value.is_number()) {
            // Any number but 0 switches on, so 0.5 does as well.
            converted = value.get<double>() != 0;
        } else if (value == "true" || value == "false") {
            converted = value == "true";
        } else {
            throw refuse();
        }
        break;
    case FxParameterKind::color: {
        auto c = components(3);
        // Three components mean an opaque colour; a fourth is the alpha.
        converted = FxColor{c[0], c[1], c[2], c.size() > 3 ? c[3] : 1.0};
        break;
    }
    case FxParameterKind::point: {
        auto c = components(2);
        converted = FxPoint{c[0], c[1]};
        break;
    }
    case FxParameterKind::string:
    // Anything but a string is stored as its JSON text, so an object arrives as serialized JSON.
    case FxParameterKind::custom: converted = value.is_string() ? value.get<std::string>() : value.dump(); break;
    // These kinds hold no settable value; pictures for an image parameter come through
    // setImageWell.
    case FxParameterKind::imageReference:
    case FxParameterKind::group: throw refuse();
    }
    if (!host_->hostSetValue(definition->parameterID, converted, time)) throw refuse();
}

// Picks the JSON form for a plain text by the parameter's kind and leaves the checks, including
// the unknown name, to setParameter.
void FxEffectHost::setParameterFromText(const std::string& nameOrID, const std::string& text,
                                        std::optional<FxTime> time) {
    for (const auto& candidate : host_->definitions()) {
        if (candidate.name == nameOrID || std::to_string(candidate.parameterID) == nameOrID) {
            // Text kinds skip JSON parsing, which would alter them: the text 1.50 would be read as
            // a number and stored as "1.5".
            if (candidate.kind == FxParameterKind::string || candidate.kind == FxParameterKind::custom ||
                candidate.kind == FxParameterKind::popupMenu) {
                // A menu entry is named; a bare number picks it by index.
                if (candidate.kind == FxParameterKind::popupMenu && !numbersFromText(text).empty()) {
                    return setParameter(nameOrID, numbersFromText(text).front(), time);
                }
                return setParameter(nameOrID, nlohmann::json(text), time);
            }
            break;
        }
    }
    // Parses without exceptions. "true" and "[1,0,0]" become JSON values, while "1,0,0" is no
    // valid JSON and goes on as text, which setParameter splits at the commas.
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded()) parsed = text;
    setParameter(nameOrID, parsed, time);
}

// A null source empties the well. The identifier is not checked against the definitions, and the
// host shares ownership of the source.
void FxEffectHost::setImageWell(FxParameterID parameterID, std::shared_ptr<FxFrameSource> source) {
    if (source) {
        wells_[parameterID] = std::move(source);
    } else {
        wells_.erase(parameterID);
    }
}

// Brings the slot's texture up to date with the picture, copying only the given region unless the
// texture has to be made anew.
void FxEffectHost::upload(const FxHostImage& image, const FxPictureRegion& region, std::shared_ptr<GPUTexture>& slot) {
    const bool half = settings_.surface == FxSurfacePixelFormat::rgbaHalf;
    const auto format = half ? GPUPixelFormat::rgba16Float : GPUPixelFormat::rgba8Unorm;
    FxPictureRegion part = region;
    if (!slot || slot->width() != image.width || slot->height() != image.height || slot->pixelFormat() != format) {
        slot = device_->makeTexture({image.width, image.height, format,
                                     GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget, 1});
        // A new texture holds nothing of the picture yet, so the changed region is not enough and
        // the whole picture is copied.
        part = {0, 0, image.width, image.height};
    }
    // Nothing changed and the texture still fits, so its content can stay.
    if (part.empty()) return;
    // The picture's rows run top-down and the texture's bottom-up: the part's rows land mirrored.
    const GPURegion target{part.x, image.height - part.y - part.height, part.width, part.height};
    // Byte offset of the part's first pixel at 4 bytes each: x 5, y 10 in a picture 200 wide gives
    // (2000 + 5) * 4 = 8020. Widening first keeps the product out of 32-bit arithmetic.
    const std::size_t first = (std::size_t(part.y) * image.width + part.x) * 4;
    if (!half) {
        // The row stride is that of the full picture, since the part's rows lie inside it. The
        // 8-bit values go in unconverted and stay gamma-encoded.
        slot->replaceRegion(target, image.rgba.data() + first, std::size_t(image.width) * 4, kPictureRows);
        return;
    }
    const auto& table = srgbToLinearHalf();
    const std::size_t rowSamples = std::size_t(part.width) * 4;
    // Holds only the part, tightly packed at 2 bytes per sample, hence the different stride in the
    // upload below.
    staging_.resize(rowSamples * part.height * 2);
    auto* out = reinterpret_cast<std::uint16_t*>(staging_.data());
    for (std::uint32_t row = 0; row < part.height; ++row) {
        const std::uint8_t* in = image.rgba.data() + first + std::size_t(row) * image.width * 4;
        for (std::size_t i = 0; i < rowSamples; ++i) {
            // Alpha is not gamma-encoded.
            *out++ = (i % 4 == 3) ? GPUFloatToHalf(in[i] / 255.0f) : table[in[i]];
        }
    }
    slot->replaceRegion(target, staging_.data(), rowSamples * 2, kPictureRows);
}

FxHostImage FxEffectHost::readBack(const GPUTexture& texture) {
    return {texture.width(), texture.height(), GPUReadBackRGBA8(texture, kPictureRows)};
}

// Collects the plug-in's state and its input tiles for one time. The state comes first because
// scheduling the inputs depends on it, and the same state goes on to the render call.
FxEffectHost::FrameInputs FxEffectHost::prepareFrame(FxTime time, FxFrameSource& clip) {
    FxError error;
    FrameInputs inputs;
    std::vector<std::uint8_t>& state = inputs.state;
    const auto stateStart = std::chrono::steady_clock::now();
    if (!instance_->pluginState(state, time, FxQuality::high, &error)) {
        throw FxHostError(FxHostError::Kind::render, "The effect could not prepare the frame.", error.description);
    }
    std::vector<FxImageTileRequest> requests;
    if (!instance_->scheduleInputs(requests, state, time, &error)) {
        throw FxHostError(FxHostError::Kind::render, "The effect could not prepare the frame.", error.description);
    }
    // Covers the state and scheduling calls together, not the fetching and uploading of pictures.
    lastStateSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - stateStart).count();
    // The clip at the render time always comes first.
    requests.insert(requests.begin(), FxImageTileRequest{FxImageSource::clip, time, true, 0});
    const auto surface = settings_.surface;
    std::vector<FxImageTile>& sources = inputs.sources;
    bool haveCurrent = false;
    for (const auto& request : requests) {
        // The plug-in may ask for the current frame itself; it was already delivered as the first
        // tile and is not sent twice.
        if (request.source == FxImageSource::clip && request.time == time && haveCurrent) continue;
        FxFrameSource* from = &clip;
        if (request.source == FxImageSource::imageParameter) {
            auto well = wells_.find(request.parameterID);
            if (well == wells_.end()) continue;  // an empty well delivers no tile
            from = well->second.get();
        }
        // Slots are numbered by delivered tiles, not by requests, so a skipped request leaves no
        // gap. Growing the list happens before the reference is taken, as it may move the slots.
        if (inputs_.size() <= sources.size()) inputs_.resize(sources.size() + 1);
        InputSlot& slot = inputs_[sources.size()];
        const FxSourcePicture picture = from->pictureAt(request.time.seconds(), slot.serial);
        if (!picture.image) {
            // Only the current frame is required. A clip frame at another time, such as one before
            // the start, or a well without a picture is left out of the tiles.
            if (request.source == FxImageSource::clip && !haveCurrent) {
                throw FxHostError(FxHostError::Kind::input, "The clip has no frame at that time.",
                                  std::to_string(time.seconds()) + " s");
            }
            continue;
        }
        // The slot holds the picture of serial `slot.serial`: only what changed since is copied.
        slot.serial = 0;
        upload(*picture.image, picture.changed, slot.texture);
        slot.serial = picture.serial;
        const FxHostImage& image = *picture.image;
        FxImageTile tile;
        // Image and tile bounds are equal, so each input is delivered whole, at its own size and
        // not that of the output.
        tile.imagePixelBounds = tile.tilePixelBounds = FxRect{0, 0, static_cast<std::int32_t>(image.width),
                                                              static_cast<std::int32_t>(image.height)};
        tile.surfacePixelFormat = surface;
        tile.deviceRegistryID = device_->registryID();
        tile.texture = slot.texture;
        tile.imageSource = request.source;
        tile.parameterID = request.parameterID;
        tile.mediaTime = request.time;
        sources.push_back(std::move(tile));
        if (request.source == FxImageSource::clip && request.time == time) haveCurrent = true;
    }
    return inputs;
}

// Renders at the size from the settings, whatever the clip's size is, and returns the picture or,
// when read-back is skipped, an empty image.
FxHostImage FxEffectHost::renderFrame(FxTime time, FxFrameSource& clip, FxReadBack readBack) {
    auto [state, sources] = prepareFrame(time, clip);
    FxError error;
    const FxRect bounds{0, 0, static_cast<std::int32_t>(settings_.width), static_cast<std::int32_t>(settings_.height)};
    const auto surface = settings_.surface;
    const auto format = surface == FxSurfacePixelFormat::rgbaHalf ? GPUPixelFormat::rgba16Float : GPUPixelFormat::rgba8Unorm;
    // Reused from frame to frame and made anew only when size or format differ, so its content is
    // overwritten by the next call.
    if (!destination_ || destination_->width() != settings_.width || destination_->height() != settings_.height ||
        destination_->pixelFormat() != format) {
        destination_ = device_->makeTexture({settings_.width, settings_.height, format,
                                             GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget, 1});
    }
    FxImageTile destination;
    destination.imagePixelBounds = destination.tilePixelBounds = bounds;
    destination.surfacePixelFormat = surface;
    destination.deviceRegistryID = device_->registryID();
    destination.texture = destination_;
    destination.mediaTime = time;
    bool rendered = false;
    const auto renderStart = std::chrono::steady_clock::now();
    try {
        // An exception and a false result are treated alike: both leave `rendered` false and are
        // reported below, after the time has been taken.
        rendered = instance_->renderDestinationImage(destination, sources, state, time, &error);
    } catch (const std::exception& e) {
        error.description = e.what();
    }
    // Measures until the plug-in's call returns; the wait for the device further down is not
    // included.
    lastRenderSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - renderStart).count();
    if (!rendered) {
        throw FxHostError(FxHostError::Kind::render, "The effect failed to render the frame.",
                          error.description.empty() ? "render returned false" : error.description);
    }
    if (readBack == FxReadBack::skip) {
        // Without a read-back the device still has to finish, so the frame's work is done when
        // this returns.
        device_->waitIdle();
        return {};
    }
    // The parameter of the same name hides the method, so the call needs `this`.
    return this->readBack(*destination_);
}

}  // namespace vantrel

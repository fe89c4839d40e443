/*
 * One switch supplies both texts of each rate, and the lookup from text back to rate compares
 * against those same texts, so the two directions stay in step. Text that matches no rate gives
 * nothing, or 30 fps where the caller needs a rate.
 */
#include "Vantrel_Quen_FCP/Captions/Framerate.hpp"

namespace vantrel {

namespace {

struct RateText {
    const char* frameDuration;
    const char* displayName;
};

RateText texts(Framerate rate) {
    switch (rate) {
    case Framerate::fps2398: return {"1001/24000s", "23.98 fps"};
    case Framerate::fps24: return {"100/2400s", "24 fps"};
    case Framerate::fps25: return {"100/2500s", "25 fps"};
    case Framerate::fps2997: return {"1001/30000s", "29.97 fps"};
    case Framerate::fps30: return {"100/3000s", "30 fps"};
    case Framerate::fps50: return {"100/5000s", "50 fps"};
    case Framerate::fps5994: return {"1001/60000s", "59.94 fps"};
    case Framerate::fps60: return {"100/6000s", "60 fps"};
    case Framerate::fps120: return {"100/12000s", "120 fps"};
    }
    // Reached only by a value outside the enumerators, which then reads as fps30.
    return {"100/3000s", "30 fps"};
}

}  // namespace

std::string rawValue(Framerate rate) { return texts(rate).frameDuration; }

std::string displayName(Framerate rate) { return texts(rate).displayName; }

std::optional<Framerate> framerate(const std::string& raw) {
    for (auto rate : kAllFramerates) {
        // Compares spelling, not value: "1/24s" does not match fps24, whose text is "100/2400s".
        if (rawValue(rate) == raw) {
            return rate;
        }
    }
    return std::nullopt;
}

Framerate framerateForFrameDuration(const std::string& frameDuration) {
    return framerate(frameDuration).value_or(Framerate::fps30);
}

}  // namespace vantrel

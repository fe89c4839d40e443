#pragma once

#include <cstdint>

namespace vantrel {

// The fixed-size records of a parsed shader section (see LumethShaderModel). Text fields are
// zero-filled char arrays holding UTF-8 cut to the array size minus one byte; flags are int32 0 or
// 1. Records are owned by their model and never stored or sent anywhere, so their layout is free.

constexpr int kLumethUniformPoolEntries = 96;
constexpr int kLumethMaxColorProps = 8;
constexpr int kLumethMaxScalarProps = 64;
constexpr int kLumethMaxAudioProps = 2;
constexpr int kLumethMaxGradientProps = 4;
constexpr int kLumethMaxWrittenOSCBlocks = 16;
constexpr int kLumethMaxMadeOSCBlocks = 64;
constexpr int kLumethMaxOSCLocals = 32;
constexpr int kLumethMaxListValues = 32;

// One pool entry: four 32-bit floats.
struct LumethPoolEntry {
    float x = 0, y = 0, z = 0, w = 0;
};

enum class LumethScalarKind : std::int32_t {
    floatKind = 0,
    percent = 1,
    progress = 2,
    random = 3,
    point = 4,
    intKind = 5,
    angle = 6,
    boolKind = 7,
    choice = 8,
    multi = 9,
};

// One `#color` control.
struct LumethColorProp {
    char name[64];
    char label[80];
    char optionsBy[64];
    char group[80];
    char groupSymbol[40];
    std::int32_t isArray;
    std::int32_t arraySize;  // 1 to 32; 1 for a plain colour
    std::int32_t minCount, maxCount, defaultCount;
    std::int32_t poolBase;
    std::int32_t slotMax;  // the group's max for a plain colour inside a `#slots` body, else 0
    std::int32_t slotGroupIndex;
    char slotGroupName[48];
    std::int32_t hasDefault;
    std::int32_t defaultColorCount;
    float defaults[32][4];  // rgba, 0 to 1
};

// One scalar-family control (#float, #percent, #progress, #random, #point, #int, #angle, #bool,
// #choice, #multi).
struct LumethScalarProp {
    LumethScalarKind kind;
    std::int32_t isChoice, dropdown, multiple, isPercent, isProgress, isRandom, isPoint, isBool, isInt, isAngle;
    std::int32_t hasMax, hasMin;
    char name[64];
    char label[80];
    char group[80];
    char groupSymbol[40];
    std::int32_t poolBase;
    std::int32_t slotMax;
    std::int32_t slotGroupIndex;
    char slotGroupName[48];
    double min, max, defaultValue;  // `default`
    double slidermin, slidermax;
    char maxBy[64];
    double maxValues[32];
    std::int32_t maxValueCount;
    char visibleBy[64];
    double visibleValues[32];
    std::int32_t visibleValueCount;
    double pointDefault[2];
    char options[1024];
    std::int32_t optionCount;
    std::int32_t defaultOption;  // index, or the bit mask with `multiple`
    char oscKind[16];
    char oscStyle[16];
    std::int32_t skipSnapping;
    char axis;
    char axes[4];
    std::int32_t axisCount;
    char glslType[8];
    double centerX, centerY;
    char anchor[64];
    char link[160];
    std::int32_t isMulti;
    std::int32_t fieldCount;
    char fields[256];
    std::int32_t lockAspect;
    double compDefault[4];
    double compMin[4], compMax[4];
    std::int32_t compHasMin[4], compHasMax[4];
    char unitKind[4];  // '%', 'p' or 0 per field
    char unitText[4][16];
};

// One `#audio` control.
struct LumethAudioProp {
    char name[64];
    char label[80];
    std::int32_t bandVec4Count;  // N, 1 to 24
    std::int32_t bandCount;      // 4N
    std::int32_t poolBase;
    double smooth;
    double gate;  // NaN when not written
    double release;
    std::int32_t flow;
    std::int32_t flowPoolIndex;
    std::int32_t flowLo, flowHi;
    double flowGate;
    std::int32_t hasWaveform;
    std::int32_t waveformCount;      // W, 0 to 128
    std::int32_t waveformVec4Count;  // (W + 3) / 4
    std::int32_t waveformPoolIndex;
    double waveWindow;  // seconds
};

// One `#gradient` control; each stop is {position, r, g, b, midpoint}.
struct LumethGradientProp {
    char name[64];
    char label[80];
    std::int32_t capacity;  // 2 to 16
    std::int32_t poolBase;
    std::int32_t hasDefault;
    std::int32_t stopCount;
    float stops[16][5];
};

// One on-screen control block, written in the source as `@osc` or made for a scalar with `osc=`.
struct LumethOSCBlock {
    char name[64];
    char primitive[16];
    char binds[64];
    char style[16];
    char cursor[16];
    char toExpr[2048];
    char fromExpr[2048];
    char center[2048];
    char axes[16];
    char angleOffset[2048];
    std::int32_t linked;
    std::int32_t bodyNone;
    std::int32_t skipSnapping;
    char localNames[32][64];
    char localExprs[32][2048];
    std::int32_t localCount;
};

// One built-in lane line (#speed, #seed, #grain).
struct LumethBuiltinProp {
    std::int32_t present;
    char label[80];
    char group[80];
    char groupSymbol[40];
    std::int32_t hasDefault;
    double fdefault;
    std::int32_t hasSize;
    double fsize;
    std::int32_t hasMin, hasMax;
    double fmin, fmax;
};

struct LumethBuiltins {
    LumethBuiltinProp speed;
    LumethBuiltinProp seed;
    LumethBuiltinProp grain;
};

// The colours a `#color` without a default gets, rgba with alpha 1.
extern const float kLumethDefaultPalette[10][4];

}  // namespace vantrel

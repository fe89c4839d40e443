/*
 * Stores the GLSL texts of the built-in shaders and gives them out as views of string literals, so
 * nothing is copied or freed. Comment lines that start with "#" describe the control of the
 * uniform below them, which makes those comments part of the shader's behaviour. Frame and Magic
 * Move span several passes: a buffer pass prepares a picture that later passes read through an
 * input channel, and the Image pass draws the result. The passes repeat control lines and, in
 * Frame, window geometry, so a change to one text often has to be made in its companions too.
 */
#include "Lumeth/Plugin/Core/LumethShaderSources.hpp"

namespace vantrel {

namespace {

// Draws dark red diagonal stripes from iResolution and iTime alone, with no controls or input
// channels. The sum of the two coordinates picks the stripe: at 0.57 and time 0, fract(5.7) is
// 0.7, step gives 1 and the brighter red is chosen, while 0.52 gives 0.2 and the darker one. The
// sum runs from 0 to 2 between opposite corners, which makes twenty pairs of stripes. Subtracting
// iTime moves them by one pair for each unit of time. Alpha is 1, so the picture covers whatever
// lies below.
constexpr std::string_view kError =
    "void mainImage( out vec4 fragColor, in vec2 fragCoord ) {\n"
    "    vec2 uv = fragCoord / iResolution.xy;\n"
    "    float s = step(0.5, fract((uv.x + uv.y) * 10.0 - iTime));\n"
    "    vec3 col = mix(vec3(0.22,0.0,0.0), vec3(0.5,0.02,0.02), s);\n"
    "    fragColor = vec4(col, 1.0);\n"
    "}\n";

constexpr std::string_view kPlasma = R"glsl(// Plasma: a starting point. Lines that begin "// #" turn the uniform below them into a control.
// #template generator
// #speed
// #point label="Center" group={"Pattern", "circle.hexagongrid"} osc default="0.5,0.5"
uniform vec2 uCenter;
// #percent label="Scale" group="Pattern" osc=ring link=uCenter min=25 max=400 default=100
uniform float uScale;

// Three colour cycles across the frame at 100% scale.
const float kBaseFrequency = 3.0;

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    // A #point arrives in pixels from the bottom-left; a #percent arrives as a fraction.
    vec2 uv = (fragCoord - uCenter) / iResolution.xy;
    float freq = kBaseFrequency / max(uScale, 0.001);
    vec3 col = 0.5 + 0.5 * cos(iTime + uv.xyx * freq + vec3(0.0, 2.0, 4.0));
    fragColor = vec4(col, 1.0);
}
)glsl";

// Divides out alpha, decodes the input curve to linear light, passes through AP0 with one matrix
// in and one out, then mixes with the untouched colour. Alpha near zero returns early, before the
// division. ctCameraLog encodes linBreak to find yBreak, so the log part and the straight toe meet
// at that point. A toeSlope of 0 means that the toe takes the log curve's own slope there. Input
// 15 shows both: linBreak 0 gives q = 1 and log(q) = 0, so yBreak is 0.092864125, and that signal
// decodes to exactly 0.
constexpr std::string_view kColorTransform = R"glsl(// Color Transform: converts the clip between colour encodings and gamuts through ACES2065-1.
// The host hands a color-transform template linear values, so Linear Rec.709 in and out is an identity.
// #template color-transform
// #motionblur off
// #choice label="Input" group={"Transform", "arrow.down.right"} dropdown default=0 options="Linear Rec.709, Linear Display P3, Linear Rec.2020, sRGB, Rec.709, Display P3, Rec.2020 HLG, Rec.2020 PQ, ACES2065-1, ACEScg, ACEScct, Apple Log / Rec.2020, ARRI LogC3 / AWG3, ARRI LogC4 / AWG4, Blackmagic Film Gen 5, Canon C-Log2 / Cinema Gamut, Canon C-Log3 / Cinema Gamut, DaVinci Intermediate, DJI D-Log / D-Gamut, Fujifilm F-Log / F-Gamut, Fujifilm F-Log2 / F-Gamut, Nikon N-Log / Rec.2020, Panasonic V-Log / V-Gamut, RED Log3G10 / RWG, Sony S-Log2 / S-Gamut, Sony S-Log3 / S-Gamut3, Sony S-Log3 / S-Gamut3.Cine"
uniform int uInput;
// #choice label="Output" group="Transform" dropdown default=0 options="Linear Rec.709, Linear Display P3, Linear Rec.2020, ACEScg, ACES2065-1"
uniform int uOutput;
// #percent label="Mix" group="Transform" default=100
uniform float uMix;

// Parametric camera log decode: above the break the log curve, below it a straight toe.
float ctCameraLog(float y, float base, float linSlope, float linOffset, float logSlope, float logOffset,
                  float linBreak, float toeSlope) {
    float q = linSlope * linBreak + linOffset;
    float yBreak = logSlope * log(q) / log(base) + logOffset;
    float slope = toeSlope > 0.0 ? toeSlope : logSlope * linSlope / (log(base) * q);
    if (y > yBreak) {
        return (pow(base, (y - logOffset) / logSlope) - linOffset) / linSlope;
    }
    return linBreak + (y - yBreak) / slope;
}

vec3 ctCameraLog3(vec3 c, float base, float linSlope, float linOffset, float logSlope, float logOffset,
                  float linBreak, float toeSlope) {
    return vec3(ctCameraLog(c.r, base, linSlope, linOffset, logSlope, logOffset, linBreak, toeSlope),
                ctCameraLog(c.g, base, linSlope, linOffset, logSlope, logOffset, linBreak, toeSlope),
                ctCameraLog(c.b, base, linSlope, linOffset, logSlope, logOffset, linBreak, toeSlope));
}

vec3 ctSrgbDecode(vec3 c) {
    return mix(pow((c + 0.055) / 1.055, vec3(2.4)), c / 12.92, lessThanEqual(c, vec3(0.04045)));
}

vec3 ctRec709Decode(vec3 c) {
    return mix(pow((c + 0.099) / 1.099, vec3(1.0 / 0.45)), c / 4.5, lessThan(c, vec3(0.081)));
}

float ctHlg(float e) {
    const float a = 0.17883277;
    const float b = 0.28466892;
    const float c = 0.55991073;
    e = max(e, 0.0);
    float lin = e <= 0.5 ? e * e / 3.0 : (exp((e - c) / a) + b) / 12.0;
    // Signal 0.75 (HLG reference white) lands on 1.0.
    return lin * 3.7741181275;
}

float ctPq(float e) {
    const float m1 = 2610.0 / 16384.0;
    const float m2 = 2523.0 / 4096.0 * 128.0;
    const float c1 = 3424.0 / 4096.0;
    const float c2 = 2413.0 / 4096.0 * 32.0;
    const float c3 = 2392.0 / 4096.0 * 32.0;
    float p = pow(clamp(e, 0.0, 1.0), 1.0 / m2);
    float nits = 10000.0 * pow(max(p - c1, 0.0) / (c2 - c3 * p), 1.0 / m1);
    // 203 nits (reference white) lands on 1.0.
    return nits / 203.0;
}

float ctAppleLog(float y) {
    const float r0 = -0.05641088;
    const float rt = 0.01;
    const float c = 47.28711236;
    const float b = 0.00964052;
    const float g = 0.08550479;
    const float d = 0.69336945;
    float pt = c * (rt - r0) * (rt - r0);
    if (y >= pt) return exp2((y - d) / g) - b;
    if (y >= 0.0) return sqrt(y / c) + r0;
    return r0;
}

float ctNLog(float y) {
    float code = y * 1023.0;
    if (code < 452.0) {
        float v = code / 650.0;
        return v * v * v - 0.0075;
    }
    return exp((code - 619.0) / 150.0);
}

float ctSLog2(float y) {
    float x = (y - 64.0 / 1023.0) / (876.0 / 1023.0);
    float lin = x >= 0.030001222851889303
        ? 219.0 * (pow(10.0, (x - 0.616596 - 0.03) / 0.432699) - 0.037584) / 155.0
        : (x - 0.030001222851889303) / 3.53881278538813;
    return lin * 0.9;
}

// Gamut matrices to ACES2065-1 (AP0), D65 sources adapted to the ACES white with Bradford.
const mat3 kRec709ToAP0 = mat3(0.4396329819, 0.0897764430, 0.0175411704, 0.3829886982, 0.8134394287, 0.1115465533, 0.1773783199, 0.0967841283, 0.8709122763);
const mat3 kP3ToAP0 = mat3(0.5189334876, 0.0738593830, -0.0003070114, 0.2862565864, 0.8198451639, 0.0438070503, 0.1948099260, 0.1062954530, 0.9564999611);
const mat3 kRec2020ToAP0 = mat3(0.6790856347, 0.0460020031, -0.0005739432, 0.1577009146, 0.8590546730, 0.0284677684, 0.1632134506, 0.0949433239, 0.9721061748);
const mat3 kAP1ToAP0 = mat3(0.6954522414, 0.0447945634, -0.0055258826, 0.1406786965, 0.8596711185, 0.0040252103, 0.1638690622, 0.0955343182, 1.0015006723);
const mat3 kAWG3ToAP0 = mat3(0.6803451004, 0.0857665381, 0.0021233542, 0.2346761023, 1.0154256723, -0.0582100652, 0.0849787973, -0.1011922104, 1.0560867110);
const mat3 kAWG4ToAP0 = mat3(0.7512448685, 0.0014033926, -0.0008031526, 0.1430079095, 1.0053844422, 0.0032638514, 0.1057472220, -0.0067878348, 0.9975393012);
const mat3 kBMDWG5ToAP0 = mat3(0.6472552331, 0.0655253522, -0.0274463013, 0.2410827490, 1.0230211288, -0.0762225224, 0.1116620180, -0.0885464810, 1.1036688236);
const mat3 kCinemaGamutToAP0 = mat3(0.7633429233, 0.0042305901, -0.0096709677, 0.1472292672, 1.1044513116, -0.2130426456, 0.0894278095, -0.1086819017, 1.2227136132);
const mat3 kDaVinciWGToAP0 = mat3(0.7484298418, 0.0212582261, -0.0913916744, 0.1660000555, 1.1095204146, -0.1227315598, 0.0855701027, -0.1307786408, 1.2141232342);
const mat3 kDGamutToAP0 = mat3(0.6914303239, 0.0665972813, -0.0172435345, 0.2129062832, 1.0095465817, -0.0729864328, 0.0956633928, -0.0761438630, 1.0902299673);
const mat3 kVGamutToAP0 = mat3(0.7246167041, 0.0213902454, -0.0092355629, 0.1669152882, 0.9849081557, -0.0010569056, 0.1084680077, -0.0062984011, 1.0102924685);
const mat3 kRWGToAP0 = mat3(0.7850588041, 0.0231738348, -0.0737604354, 0.0838587565, 1.0878975492, -0.3145900723, 0.1310824394, -0.1110713840, 1.3883505077);
const mat3 kSGamutToAP0 = mat3(0.7532308403, 0.0222349174, -0.0096002628, 0.1419479138, 1.0132937941, 0.0075059313, 0.1048212459, -0.0355287114, 1.0020943315);
const mat3 kSGamut3CineToAP0 = mat3(0.6390083084, -0.0034507277, -0.0300741881, 0.2708406789, 1.0859553982, -0.0219373426, 0.0901510127, -0.0825046704, 1.0520115307);

const mat3 kAP0ToRec709 = mat3(2.5216861867, -0.2764799142, -0.0153780650, -1.1341309882, 1.3727190877, -0.1529753359, -0.3875551985, -0.0962391734, 1.1683534008);
const mat3 kAP0ToP3 = mat3(2.0249052860, -0.1835970323, 0.0090585611, -0.6890697610, 1.2895062078, -0.0592796841, -0.3358355249, -0.1059091755, 1.0502211229);
const mat3 kAP0ToRec2020 = mat3(1.4904095205, -0.0801674999, 0.0032276312, -0.2661709193, 1.1821671211, -0.0347764757, -0.2242386013, -0.1019996212, 1.0315488446);
const mat3 kAP0ToAP1 = mat3(1.4514393161, -0.0765537734, 0.0083161484, -0.2365107469, 1.1762296998, -0.0060324498, -0.2149285693, -0.0996759264, 0.9977163014);

vec3 ctToAP0(vec3 c, int index) {
    if (index == 0) return kRec709ToAP0 * c;
    if (index == 1) return kP3ToAP0 * c;
    if (index == 2) return kRec2020ToAP0 * c;
    if (index == 3) return kRec709ToAP0 * ctSrgbDecode(c);
    if (index == 4) return kRec709ToAP0 * ctRec709Decode(c);
    if (index == 5) return kP3ToAP0 * ctSrgbDecode(c);
    if (index == 6) return kRec2020ToAP0 * vec3(ctHlg(c.r), ctHlg(c.g), ctHlg(c.b));
    if (index == 7) return kRec2020ToAP0 * vec3(ctPq(c.r), ctPq(c.g), ctPq(c.b));
    if (index == 8) return c;
    if (index == 9) return kAP1ToAP0 * c;
    if (index == 10) return kAP1ToAP0 * ctCameraLog3(c, 2.0, 1.0, 0.0, 1.0 / 17.52, 9.72 / 17.52, 0.0078125, 10.5402377416545);
    if (index == 11) return kRec2020ToAP0 * vec3(ctAppleLog(c.r), ctAppleLog(c.g), ctAppleLog(c.b));
    if (index == 12) return kAWG3ToAP0 * ctCameraLog3(c, 10.0, 5.555556, 0.052272, 0.247190, 0.385537, 0.010591, 5.367655);
    if (index == 13) return kAWG4ToAP0 * ctCameraLog3(c, 2.0, 2231.8263090677, 64.0, 0.0647954196, -0.2959083927, -0.0180569961, 0.1135972086);
    if (index == 14) return kBMDWG5ToAP0 * ctCameraLog3(c, 2.718281828, 1.0, 0.005494072432257808, 0.08692876065491224, 0.5300133392291939, 0.005, 8.283605932402494);
    if (index == 15) return kCinemaGamutToAP0 * ctCameraLog3(c, 10.0, 96.7770838444, 1.0, 0.24136077, 0.092864125, 0.0, 0.0);
    if (index == 16) return kCinemaGamutToAP0 * ctCameraLog3(c, 10.0, 16.6480555556, 1.0, 0.36726845, 0.12590847, 0.0126, 2.1949775556);
    if (index == 17) return kDaVinciWGToAP0 * ctCameraLog3(c, 2.0, 1.0, 0.0075, 0.07329248, 0.51304736, 0.00262409, 10.44426855);
    if (index == 18) return kDGamutToAP0 * ctCameraLog3(c, 10.0, 6.025, 0.11, 0.256663, 0.584555, 0.0078, 6.025);
    if (index == 19) return kRec2020ToAP0 * ctCameraLog3(c, 10.0, 0.555556, 0.009468, 0.344676, 0.790453, 0.00089, 8.735631);
    if (index == 20) return kRec2020ToAP0 * ctCameraLog3(c, 10.0, 5.555556, 0.064829, 0.245281, 0.384316, 0.000889, 8.799461);
    if (index == 21) return kRec2020ToAP0 * vec3(ctNLog(c.r), ctNLog(c.g), ctNLog(c.b));
    if (index == 22) return kVGamutToAP0 * ctCameraLog3(c, 10.0, 1.0, 0.00873, 0.241514, 0.598206, 0.01, 5.6);
    if (index == 23) return kRWGToAP0 * ctCameraLog3(c, 10.0, 155.975327, 2.55975327, 0.224282, 0.0, -0.01, 15.1927);
    if (index == 24) return kSGamutToAP0 * vec3(ctSLog2(c.r), ctSLog2(c.g), ctSLog2(c.b));
    if (index == 25) return kSGamutToAP0 * ctCameraLog3(c, 10.0, 5.2631578947, 0.0526315789, 0.2556207234, 0.4105571848, 0.01125, 6.6219437118);
    if (index == 26) return kSGamut3CineToAP0 * ctCameraLog3(c, 10.0, 5.2631578947, 0.0526315789, 0.2556207234, 0.4105571848, 0.01125, 6.6219437118);
    return kRec709ToAP0 * c;
}

vec3 ctFromAP0(vec3 c, int index) {
    if (index == 1) return kAP0ToP3 * c;
    if (index == 2) return kAP0ToRec2020 * c;
    if (index == 3) return kAP0ToAP1 * c;
    if (index == 4) return c;
    return kAP0ToRec709 * c;
}

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec4 src = texture(iChannel0, fragCoord / iResolution.xy);
    if (src.a <= 0.000001) {
        fragColor = vec4(0.0);
        return;
    }
    // The clip is premultiplied; the curves work on straight colour.
    vec3 straight = src.rgb / src.a;
    vec3 transformed = ctFromAP0(ctToAP0(straight, uInput), uOutput);
    fragColor = vec4(mix(straight, transformed, uMix), src.a);
}
)glsl";

// Works backwards from each output pixel to the point of the clip seen there. Dotting the eye and
// the ray with c0, c1 and c2 applies the inverse rotation, so the clip can stay in the plane z = 0
// and t is where the ray meets it. Without rotation o.z is -2, d.z is 2 and t is 1. With position
// and anchor centred and a scale of 2, a pixel at x = 0.75 has the offset 0.25, halved to 0.125,
// and reads the clip at 0.625. A t of 0 or less means the plane is not in front of the eye.
constexpr std::string_view kMagicMove = R"glsl(// Magic Move: moves, scales and turns the clip in 3D about its anchor, with an optional blur.
// #template layout
// #motionblur on
// #alpha
// #point label="Position" group={"Transform", "move.3d"} osc=position default="0.5,0.5"
uniform vec2 uPosition;
// #point label="Anchor" group="Transform" osc=point square default="0.5,0.5"
uniform vec2 uAnchor;
// #multi percent label="Scale" group="Transform" fields={X,Y} lockaspect osc=box link="uPosition + uAnchor - vec2(0.5)" anchor=uAnchor min={1,1} max={800,800} default="100,100"
uniform vec2 uScale;
// #multi label="Rotation" group="Transform" fields={X,Y,Z} osc={x,y,z} link="uPosition + uAnchor - vec2(0.5)" default="0,0,0"
uniform vec3 uRotation;
// #percent label="Blur" group="Transform" min=0 max=100 default=0
uniform float uBlur;
// #percent label="Opacity" group="Transform" min=0 max=100 default=100
uniform float uOpacity;

// The eye sits two half-frames in front of the picture.
const float kEyeDistance = 2.0;

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 res = iResolution.xy;
    float aspect = res.x / res.y;
    vec2 anchorOffset = uAnchor / res - 0.5;
    vec2 p = (fragCoord - uPosition) / res - anchorOffset;
    p.x *= aspect;

    // Rotation arrives in negated radians; Y turns the other way round on screen.
    vec3 a = uRotation * vec3(1.0, -1.0, 1.0);
    float sx = sin(a.x), cx = cos(a.x);
    float sy = sin(a.y), cy = cos(a.y);
    float sz = sin(a.z), cz = cos(a.z);
    vec3 c0 = vec3(cy * cz + sy * sx * sz, cx * sz, -sy * cz + cy * sx * sz);
    vec3 c1 = vec3(-cy * sz + sy * sx * cz, cx * cz, sy * sz + cy * sx * cz);
    vec3 c2 = vec3(sy * cx, -sx, cy * cx);

    vec3 eye = vec3(0.0, 0.0, -kEyeDistance);
    vec3 dir = vec3(p, kEyeDistance);
    vec3 o = vec3(dot(eye, c0), dot(eye, c1), dot(eye, c2));
    vec3 d = vec3(dot(dir, c0), dot(dir, c1), dot(dir, c2));
    bool parallel = abs(d.z) < 0.0001;
    float t = parallel ? -1.0 : -o.z / d.z;
    vec3 hit = o + t * d;
    vec2 q = hit.xy;
    q.x /= aspect;
    vec2 scale = uScale;
    bool collapsed = abs(scale.x) < 0.001 || abs(scale.y) < 0.001;
    vec2 src = q / (collapsed ? vec2(1.0) : scale) + anchorOffset + 0.5;

    // Derivatives are taken before any branch so every pixel of a quad agrees on them.
    vec2 fw = max(fwidth(src), vec2(1e-5));
    float coverage = smoothstep(-fw.x, fw.x, src.x) * smoothstep(-fw.y, fw.y, src.y) *
                     (1.0 - smoothstep(1.0 - fw.x, 1.0 + fw.x, src.x)) *
                     (1.0 - smoothstep(1.0 - fw.y, 1.0 + fw.y, src.y));
    vec4 c = texture(iChannel1, src);

    if (parallel || t <= 0.0 || collapsed || coverage <= 0.0) {
        fragColor = vec4(0.0);
        return;
    }
    vec3 straight = c.a > 0.0001 ? c.rgb / c.a : vec3(0.0);
    fragColor = vec4(straight, c.a * uOpacity * coverage);
}
)glsl";

// Spreads 32 taps over a disc of twice sigma. The square root in r gives each tap an equal share
// of the area, from 0.125 to about 0.99 of the radius, and exp(-2 r r) is the Gaussian weight at
// the distance 2 * sigma * r. A blur of 50% on a frame 1080 pixels high gives a sigma of 54 and a
// reach of about 107 pixels. Dividing by the weights keeps flat areas unchanged. Below a sigma of
// 0.25 the clip is copied. Dividing the offset by res keeps the disc round on frames that are not
// square.
constexpr std::string_view kMagicMoveBufferB = R"glsl(// Magic Move, Buffer B: the clip blurred once per frame.
// #point label="Position" osc=position default="0.5,0.5"
uniform vec2 uPosition;
// #point label="Anchor" osc=point square default="0.5,0.5"
uniform vec2 uAnchor;
// #multi percent label="Scale" fields={X,Y} lockaspect osc=box link="uPosition + uAnchor - vec2(0.5)" anchor=uAnchor min={1,1} max={800,800} default="100,100"
uniform vec2 uScale;
// #multi label="Rotation" fields={X,Y,Z} osc={x,y,z} link="uPosition + uAnchor - vec2(0.5)" default="0,0,0"
uniform vec3 uRotation;
// #percent label="Blur" min=0 max=100 default=0
uniform float uBlur;

float mmHash(vec2 p) {
    vec3 p3 = fract(p.xyx * 0.1031);
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.x + p3.y) * p3.z);
}

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 res = iResolution.xy;
    vec2 uv = fragCoord / res;
    float sigma = uBlur * min(res.x, res.y) * 0.1;
    if (sigma < 0.25) {
        fragColor = texture(iChannel0, uv);
        return;
    }
    // 32 taps on a golden-angle spiral, turned per pixel so the pattern does not band.
    float start = mmHash(fragCoord) * 6.28318530718;
    vec4 sum = vec4(0.0);
    float weights = 0.0;
    for (int i = 0; i < 32; i++) {
        float r = sqrt((float(i) + 0.5) / 32.0);
        float angle = start + float(i) * 2.39996323;
        vec2 offset = vec2(cos(angle), sin(angle)) * r * sigma * 2.0 / res;
        float w = exp(-2.0 * r * r);
        sum += w * textureLod(iChannel0, uv + offset, 0.0);
        weights += w;
    }
    fragColor = sum / weights;
}
)glsl";

// roundedSDF is negative inside, 0 on the edge and positive outside. For half size (100, 50) and
// radius 10, the point (100, 0) gives d = (10, -40) and 10 - 10 + 0 = 0, and the centre gives -50.
// The radius must not exceed the shorter half side, or the corners no longer fit. frameBlurTex
// takes 49 taps across twice the radius; the taper brings the two end weights to 0, so the blur
// stops without a visible step. Clamping to half a texel keeps filtered reads from reaching past
// the border of the picture.
constexpr std::string_view kFrameCommon = R"glsl(// Frame, Common: shared by every Frame pass.

// Exact distance to a rounded rectangle, in pixels.
float roundedSDF(vec2 p, vec2 halfSize, float r) {
    vec2 d = abs(p) - halfSize + r;
    return length(max(d, 0.0)) - r + min(max(d.x, d.y), 0.0);
}

// Lifts the soft tail of a blurred alpha.
float frameGlowCoverage(float a) {
    return sqrt(clamp(a, 0.0, 1.0));
}

float frameHash(vec2 p) {
    vec3 p3 = fract(p.xyx * 0.1031);
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.x + p3.y) * p3.z);
}

// One axis of a separable Gaussian with a Hann taper. Taps outside the picture add nothing but
// still count, so edges fade instead of wrapping.
vec4 frameBlurTex(sampler2D tex, vec2 uv, vec2 direction, vec2 resolution, float radius) {
    if (radius <= 0.01) {
        return textureLod(tex, uv, 0.0);
    }
    vec2 stepUV = direction * (radius / 24.0) / resolution;
    vec2 halfTexel = 0.5 / resolution;
    vec4 sum = vec4(0.0);
    float weights = 0.0;
    for (int i = -24; i <= 24; i++) {
        float x = float(i) / 24.0;
        float w = exp(-4.5 * x * x) * (0.5 + 0.5 * cos(3.14159265359 * x));
        vec2 q = uv + stepUV * float(i);
        weights += w;
        if (q.x >= 0.0 && q.x <= 1.0 && q.y >= 0.0 && q.y <= 1.0) {
            sum += w * textureLod(tex, clamp(q, halfTexel, 1.0 - halfTexel), 0.0);
        }
    }
    return sum / weights;
}
)glsl";

// The control lines every Frame buffer repeats: the two colours first, then the scalars up to
// Glow Size, in the Image section's order and without groups.
#define LUMETH_FRAME_PREFIX                                                                                     \
    "// #color label=\"Border Color\" default=\"#FFFFFF\"\n"                                                    \
    "uniform vec4 uBorderColor;\n"                                                                              \
    "// #color label=\"Glow Color\" default=\"#FFFFFFFF\"\n"                                                    \
    "uniform vec4 uGlowColor;\n"                                                                                \
    "// #percent label=\"Radius\" min=0 max=100 default=20\n"                                                   \
    "uniform float uRadius;\n"                                                                                  \
    "// #multi label=\"Crop\" fields={W,H,X,Y} units={px,px,px,px} min={0,0} default=\"1,1,0,0\"\n"             \
    "uniform vec4 uCrop;\n"                                                                                     \
    "// #percent label=\"Size\" min=1 max=400 default=100 osc=ring link=\"vec2(uCrop.z + uCrop.x * 0.5, 1.0 - uCrop.w - uCrop.y * 0.5) + uPosition\"\n" \
    "uniform float uSize;\n"                                                                                    \
    "// #point label=\"Position\" default=\"0,0\"\n"                                                            \
    "uniform vec2 uPosition;\n"                                                                                 \
    "// #float label=\"Border Width\" units=\"px\" min=0 max=2000 slidermax=200 default=0\n"                    \
    "uniform float uBorderWidth;\n"                                                                             \
    "// #float label=\"Glow Size\" units=\"px\" min=0 max=3000 slidermax=300 default=0\n"                       \
    "uniform float uGlowSize;\n"

// Layers the picture from the bottom up: glow, border, clip, then bloom on top. col stays
// premultiplied through these steps, which is why each blend is the layer plus what lies below
// times one minus the layer's alpha, and only the last line divides by alpha. The crop arrives as
// fractions of the frame with Y counted from the top, hence the "1.0 -" in the window's centre.
// srcUV undoes size and position: at size 0.5, a pixel 100 pixels from the moved centre reads the
// clip 200 pixels from the unmoved one.
constexpr std::string_view kFrame = R"glsl(// Frame: the clip in a rounded window with a border, a glow, bloom and an audio pulse.
// #template layout
// #alpha
// #motionblur off
// #percent label="Radius" group={"Shape", "squareshape"} min=0 max=100 default=20
uniform float uRadius;
// #multi label="Crop" group="Shape" fields={W,H,X,Y} units={px,px,px,px} min={0,0} default="1,1,0,0"
uniform vec4 uCrop;
// #percent label="Size" group={"Transform", "arrow.up.left.and.arrow.down.right"} min=1 max=400 default=100 osc=ring link="vec2(uCrop.z + uCrop.x * 0.5, 1.0 - uCrop.w - uCrop.y * 0.5) + uPosition"
uniform float uSize;
// #point label="Position" group="Transform" default="0,0"
uniform vec2 uPosition;
// #float label="Border Width" group={"Border", "square.dashed"} units="px" min=0 max=2000 slidermax=200 default=0
uniform float uBorderWidth;
// #color label="Border Color" group="Border" default="#FFFFFF"
uniform vec4 uBorderColor;
// #float label="Glow Size" group={"Glow", "app.shadow"} units="px" min=0 max=3000 slidermax=300 default=0
uniform float uGlowSize;
// #color label="Glow Color" group="Glow" default="#FFFFFFFF"
uniform vec4 uGlowColor;
// #percent label="Glow Opacity" group="Glow" min=0 max=100 default=100
uniform float uGlowOpacity;
// #multi label="Glow Offset" group="Glow" fields={X,Y} units={px,px} default="0,0"
uniform vec2 uGlowOffset;
// #percent label="Glow Pickup" group="Glow" min=0 max=100 default=0
uniform float uGlowPickup;
// #percent label="Glow Noise" group="Glow" min=0 max=100 default=0
uniform float uGlowNoise;
// #float label="Noise Scale" group="Glow" units="px" min=1 max=200 default=24
uniform float uNoiseScale;
// #float label="Noise Speed" group="Glow" min=0 max=5 default=1
uniform float uNoiseSpeed;
// #percent label="Bloom" group={"Bloom", "sparkles"} min=0 max=200 default=0
uniform float uBloom;
// #percent label="Bloom Threshold" group="Bloom" min=0 max=100 default=60
uniform float uBloomThreshold;
// #percent label="Pulse Amount" group={"Pulse", "metronome"} min=0 max=100 default=0
uniform float uPulseAmount;
// #audio label="Pulse Audio" gate=-50 release=0.18 smooth=0.07
uniform vec4 uPulseAudio[8];
// #multi percent label="Listen To" group="Pulse" fields={Bass,Low Mid,High Mid,Treble} min=0 max=100 default="100,0,0,0"
uniform vec4 uListenTo;

// @osc Crop
//   primitive = box
//   binds     = uCrop
//   sz        = max(uSize / 100.0, 0.001)
//   mid       = vec2(uCrop.z + uCrop.x * 0.5, 1.0 - uCrop.w - uCrop.y * 0.5)
//   toRect    = rect(mid + uPosition - uCrop.xy * sz * 0.5, mid + uPosition + uCrop.xy * sz * 0.5)
//   fromRect  = vec4(rect.width / sz, rect.height / sz, (rect.min.x + rect.max.x) * 0.5 - uPosition.x - rect.width / sz * 0.5, 1.0 - ((rect.min.y + rect.max.y) * 0.5 - uPosition.y) - rect.height / sz * 0.5)

// @osc Position
//   primitive = position
//   binds     = uPosition
//   mid       = vec2(uCrop.z + uCrop.x * 0.5, 1.0 - uCrop.w - uCrop.y * 0.5)
//   toPos     = mid + uPosition
//   fromPos   = pos - mid

// @osc Radius
//   primitive = point
//   binds     = uRadius
//   style     = hollow
//   cursor    = resize-diag
//   sz        = max(uSize / 100.0, 0.001)
//   halfW     = uCrop.x * sz * 0.5
//   halfH     = uCrop.y * sz * 0.5
//   minH      = min(halfW * aspect, halfH)
//   pad       = minH * 0.05 + minH * 0.5 * (uRadius / 100.0) * (1.0 - 0.70710678)
//   mid       = vec2(uCrop.z + uCrop.x * 0.5, 1.0 - uCrop.w - uCrop.y * 0.5) + uPosition
//   toPos     = vec2(mid.x - halfW + pad / aspect, mid.y + halfH - pad)
//   fromPos   = clamp((((mid.y + halfH - pos.y) - minH * 0.05) / (minH * 0.5 * (1.0 - 0.70710678))) * 100.0, 0.0, 100.0)

// Buffer B holds the windowed clip, Buffer C and D its horizontal and vertical blur.

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 res = iResolution.xy;

    // 1. The window and the content inside it.
    float sz = max(uSize, 0.001);
    vec2 halfSize = uCrop.xy * res * 0.5 * sz;
    vec2 windowCenter = vec2(uCrop.z + uCrop.x * 0.5, 1.0 - uCrop.w - uCrop.y * 0.5) * res;
    vec2 center = windowCenter + uPosition;
    vec2 srcUV = (windowCenter + (fragCoord - center) / sz) / res;
    vec4 clip = texture(iChannel0, srcUV);
    bool inside = srcUV.x >= 0.0 && srcUV.x <= 1.0 && srcUV.y >= 0.0 && srcUV.y <= 1.0;

    // 2. Rounded edge.
    float r = uRadius * min(halfSize.x, halfSize.y);
    float d = roundedSDF(fragCoord - center, halfSize, r);
    float aa = max(fwidth(d), 1e-4);
    float cA = inside ? (1.0 - smoothstep(0.0, 2.0 * aa, d)) * clip.a : 0.0;

    // 3. Pulse from the loudest weighted quarter of the spectrum. Optional work is skipped by
    // loops that run no times rather than by an if: GPUs that run both sides of a branch still
    // skip a loop nobody enters.
    int quarters = uPulseAmount > 0.0 && uPulseAudioBands > 0 ? 4 : 0;
    float loudest = 0.0;
    for (int quarter = 0; quarter < quarters; quarter++) {
        int first = int(floor(float(quarter) * 0.25 * float(uPulseAudioBands)));
        int last = int(floor(float(quarter + 1) * 0.25 * float(uPulseAudioBands)));
        float peak = 0.0;
        for (int k = 0; k < 32; k++) {
            int band = first + k;
            if (band >= last) break;
            peak = max(peak, uPulseAudioBand(band));
        }
        loudest = max(loudest, peak * uListenTo[quarter]);
    }
    float breath = quarters > 0 ? clamp(loudest, 0.0, 1.0) : 1.0;
    float pulse = mix(1.0 - uPulseAmount, 1.0, breath);

    vec4 glowSample = texture(iChannel3, (fragCoord - uGlowOffset * res) / res);
    vec4 bloomSample = texture(iChannel3, fragCoord / res);

    vec3 col = vec3(0.0);
    float alpha = 0.0;

    // 4. Glow.
    if (uGlowSize > 0.0) {
        float mask = frameGlowCoverage(glowSample.a);
        float glowA = clamp(mask * (1.0 - cA) * uGlowOpacity * pulse, 0.0, 1.0);
        if (uGlowNoise > 0.0) {
            vec2 cell = floor(fragCoord / max(uNoiseScale, 1.0));
            float rp = (1.0 - mask) * 6.0 - iTime * uNoiseSpeed;
            float band = floor(rp);
            float n = mix(frameHash(cell + band * vec2(127.1, 311.7)),
                          frameHash(cell + (band + 1.0) * vec2(127.1, 311.7)),
                          smoothstep(0.0, 1.0, fract(rp)));
            glowA *= clamp(1.0 - uGlowNoise * (1.0 - n), 0.0, 1.0);
        }
        vec3 glowColor = uGlowColor.rgb;
        if (uGlowPickup > 0.0 && glowSample.a > 1e-7) {
            glowColor = mix(uGlowColor.rgb, glowSample.rgb / glowSample.a, uGlowPickup);
        }
        col = glowColor * glowA;
        alpha = glowA;
    }

    // 5. Border: the content alpha dilated outward over four rings of sixteen taps (none without
    // a border).
    bool bordered = uBorderWidth > 0.0;
    int rings = bordered ? 4 : 0;
    int taps = bordered ? 16 : 0;
    float dilated = cA;
    for (int ring = 1; ring <= rings; ring++) {
        float dist = uBorderWidth * float(ring) / 4.0;
        float turn = (ring % 2 == 0) ? 0.19634954 : 0.0;
        for (int k = 0; k < taps; k++) {
            float angle = turn + float(k) * 0.39269908;
            vec2 at = (fragCoord + vec2(cos(angle), sin(angle)) * dist) / res;
            dilated = max(dilated, textureLod(iChannel1, at, 0.0).a);
        }
    }
    float borderA = bordered ? dilated * (1.0 - cA) * uBorderColor.a : 0.0;
    col = uBorderColor.rgb * borderA + col * (1.0 - borderA);
    alpha = borderA + alpha * (1.0 - borderA);

    // 6. Content over both.
    vec3 content = clip.a > 1e-4 ? clip.rgb / clip.a : vec3(0.0);
    col = content * cA + col * (1.0 - cA);
    alpha = cA + alpha * (1.0 - cA);

    // 7. Bloom is added, not composited.
    if (uBloom > 0.0) {
        vec3 bloomColor = bloomSample.a > 0.003 ? bloomSample.rgb / bloomSample.a : vec3(0.0);
        float brightest = max(bloomColor.r, max(bloomColor.g, bloomColor.b));
        float lit = smoothstep(uBloomThreshold, min(uBloomThreshold + 0.2, 1.0), brightest);
        col += bloomColor * lit * uBloom * cA;
    }

    // 8. Straight colour out; the wrapper premultiplies.
    fragColor = alpha > 1e-4 ? vec4(col / alpha, alpha) : vec4(0.0);
}
)glsl";

// Repeats the window geometry of the Image text; the two must stay equal, or border and glow would
// come away from the window they surround. Coverage falls from 1 on the edge to 0 two pixels
// outside it, so with fwidth(d) at 1 a distance of 1 gives 0.5. Multiplying all four channels by
// it keeps the clip premultiplied, which the blur passes need. Points beyond the clip become
// transparent and do not repeat its edge pixels. The control lines come from a macro because only
// literals can be joined by writing them side by side.
constexpr std::string_view kFrameBufferB = "// Frame, Buffer B: the clip cut to the rounded window, premultiplied.\n" LUMETH_FRAME_PREFIX R"glsl(
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 res = iResolution.xy;
    float sz = max(uSize, 0.001);
    vec2 halfSize = uCrop.xy * res * 0.5 * sz;
    vec2 windowCenter = vec2(uCrop.z + uCrop.x * 0.5, 1.0 - uCrop.w - uCrop.y * 0.5) * res;
    vec2 center = windowCenter + uPosition;
    vec2 srcUV = (windowCenter + (fragCoord - center) / sz) / res;
    float r = uRadius * min(halfSize.x, halfSize.y);
    float d = roundedSDF(fragCoord - center, halfSize, r);
    float coverage = 1.0 - smoothstep(0.0, 2.0 * max(fwidth(d), 1e-4), d);
    vec4 clip = texture(iChannel0, srcUV);
    bool inside = srcUV.x >= 0.0 && srcUV.x <= 1.0 && srcUV.y >= 0.0 && srcUV.y <= 1.0;
    fragColor = inside ? clip * coverage : vec4(0.0);
}
)glsl";

// First half of a separable blur: 49 taps across and 49 down do the work of a square of 2401. It
// reads Buffer B through iChannel1 and takes uGlowSize as the radius in pixels, so a glow size of
// 240 puts the taps 10 pixels apart. Taps beyond the frame count as transparent, and a window that
// touches the edge therefore fades there. At glow size 0 the helper returns the pixel unchanged.
constexpr std::string_view kFrameBufferC = "// Frame, Buffer C: Buffer B blurred horizontally by the glow size.\n" LUMETH_FRAME_PREFIX R"glsl(
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    fragColor = frameBlurTex(iChannel1, fragCoord / iResolution.xy, vec2(1.0, 0.0), iResolution.xy, uGlowSize);
}
)glsl";

// Second half of the blur: it reads Buffer C through iChannel2 and works down the columns. The
// Image pass takes both glow and bloom from this result, so the glow size also sets how soft the
// bloom is, and at glow size 0 the bloom comes from the sharp window. It must use the same radius
// as Buffer C, or the glow would spread further along one axis than along the other.
constexpr std::string_view kFrameBufferD = "// Frame, Buffer D: Buffer C blurred vertically by the glow size.\n" LUMETH_FRAME_PREFIX R"glsl(
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    fragColor = frameBlurTex(iChannel2, fragCoord / iResolution.xy, vec2(0.0, 1.0), iResolution.xy, uGlowSize);
}
)glsl";

}  // namespace

// This text is also the Image section of "builtin.plasma", so an edit changes that entry too. As a
// check on a change: in a 1920 by 1080 frame with the centre at (960, 540), scale 100% and time 0,
// the pixel (1440, 540) has uv (0.25, 0), a red angle of 0.75 and a colour of about (0.87, 0.29,
// 0.52).
std::string_view LumethCustomDefaultShaderSource() { return kPlasma; }
// The table of built-in entries does not list this text, so it cannot be found there by name or
// ID. It has no control lines, and its look depends on frame size and time alone.
std::string_view LumethCustomErrorShaderSource() { return kError; }
// The numbers tested in ctToAP0 and ctFromAP0 are positions in the two option lists, counted from
// 0, so a list and its function must change together, and an option inserted in the middle shifts
// the ones after it. An input number without a case is treated as linear Rec.709. GLSL fills
// matrices by column: the first three numbers are what red contributes. In kRec709ToAP0 the top
// row is 0.4396 + 0.3830 + 0.1774 = 1, which keeps neutral colours neutral.
std::string_view LumethColorTransformShaderSource() { return kColorTransform; }
// Needs the output of Buffer B on iChannel1, since this pass does not read the clip itself. A
// scale close to 0 is replaced by 1 for the division and the pixel is then made transparent, so no
// infinite coordinate reaches the derivatives. The floor under fw keeps the two edges of
// smoothstep apart where src hardly changes. The colour leaves straight: a clip alpha of 0.5 at
// 50% opacity and full coverage gives alpha 0.25 with the colour undimmed.
std::string_view LumethMagicMoveShaderSource() { return kMagicMove; }
// Blurs the clip before it is moved, so the blur belongs to the clip and grows with it: at 200%
// scale it looks twice as wide. The control lines repeat the first five of the Image text in the
// same order and without groups. Explicit level 0 reads keep the per-pixel turn of the spiral from
// influencing the choice of mip level.
std::string_view LumethMagicMoveBufferBSource() { return kMagicMoveBufferB; }
// The pulse only dims the glow. With an amount of 0.4 and a loudest weighted peak of 0.25,
// mix(0.6, 1.0, 0.25) gives 0.7 of the glow's opacity; with 16 bands the second quarter covers
// bands 4 to 7. The border takes the highest Buffer B alpha found on rings at a quarter, half,
// three quarters and all of its width. Even rings are turned by half the spacing between taps, so
// they look between the directions of the odd ones.
std::string_view LumethFrameShaderSource() { return kFrame; }
// Has to be placed ahead of the other Frame texts, which call its functions without declaring
// them: the Image pass and Buffer B use roundedSDF, Buffers C and D use frameBlurTex, and the
// Image pass also uses frameGlowCoverage and frameHash. A changed signature therefore reaches
// several texts. frameGlowCoverage lifts faint values most: 0.04 becomes 0.2, while 0 and 1 stay
// as they are.
std::string_view LumethFrameCommonSource() { return kFrameCommon; }
// Two passes depend on this picture: Buffer C starts the blur from it, and the Image pass searches
// its alpha to grow the border. Both need alpha 0 outside the window, since any leftover there
// would widen the border and feed the glow.
std::string_view LumethFrameBufferBSource() { return kFrameBufferB; }
// An intermediate picture, blurred along one axis only, which Buffer D takes as its input. Buffer
// B has to be drawn before it in the same frame, or the glow would follow an earlier position of
// the window.
std::string_view LumethFrameBufferCSource() { return kFrameBufferC; }
// Blurring premultiplied colour weights it by coverage, so the Image pass can recover the true
// colour by dividing by alpha. If half of the weight falls on opaque red and half on transparent
// pixels, the result is (0.5, 0, 0, 0.5), which divides back to full red and not to a darkened
// one. The Image pass skips that division where alpha is almost 0.
std::string_view LumethFrameBufferDSource() { return kFrameBufferD; }

}  // namespace vantrel

#pragma once
// The shader plug-in's timelines behind its scenes: a shader with one control of each kind and the
// lane values its frame and its handles both show, and a grading shader that offers a colour surface.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantrel {

// A position handle moving the glow, a ring for its size, a box, a rotation gizmo and a square
// point handle tinting the glow.
inline constexpr const char* kLumethControlsShader = R"(// #point
uniform vec2 uCenter;
// #float min=0 max=1
uniform float uRadius;
// #point
uniform vec2 uBox;
// #float min=0 max=0.5
uniform float uHalf;
// #float min=-180 max=180
uniform float uTurn;
// #point
uniform vec2 uTint;
// @osc Center
//   primitive = position
//   binds = uCenter
// @osc Radius
//   primitive = ring
//   binds = uRadius
//   center = uCenter
//   toR = uRadius
//   fromR = r
// @osc Box
//   primitive = box
//   binds = uHalf
//   toRect = rect(uBox - vec2(uHalf), uBox + vec2(uHalf))
//   fromRect = rect.width / 2
// @osc Turn
//   primitive = rotate
//   binds = uTurn
//   center = uBox
// @osc Tint
//   primitive = point
//   binds = uTint
//   style = square
//   toPos = uTint
//   fromPos = mouse
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    // Points arrive in pixels from the bottom-left; the ring's radius counts in frame heights and
    // the box's half size in fractions of each side, as their handles draw them.
    vec2 p = (fragCoord - uCenter) / iResolution.y;
    float glow = 1.0 - smoothstep(0.0, max(uRadius, 0.001), length(p));
    vec2 q = abs(fragCoord - uBox) / iResolution.xy;
    float box = step(max(q.x, q.y), uHalf);
    vec3 base = mix(vec3(0.08, 0.1, 0.16), vec3(uTint / iResolution.xy, 0.9), glow);
    fragColor = vec4(mix(base, vec3(0.9, 0.5, 0.2), 0.35 * box), 1.0);
}
)";

// Where the controls rest: the glow's centre and radius, the box's centre and half size.
struct LumethControlsSceneValues {
    double center[2] = {0.35, 0.55};
    double radius = 0.3;
    double box[2] = {0.72, 0.4};
    double half = 0.1;
};

// The timeline JSON of parameter 9931 holding the shader and its lanes, each held at time 0.
inline nlohmann::json lumethControlsTimeline(const LumethControlsSceneValues& v = {}) {
    auto laneAt = [](const std::string& key, std::vector<double> values) {
        return nlohmann::json{{"key", key},
                              {"label", key},
                              {"keyposes", {{{"time", 0}, {"values", values}, {"outgoing", nullptr}}}}};
    };
    const nlohmann::json code = {{"key", "Lumeth"},
                                 {"label", "Lumeth"},
                                 {"code", kLumethControlsShader},
                                 {"keyposes", nlohmann::json::array()}};
    return {{"lanes",
             {code, laneAt("uCenter", {v.center[0], v.center[1]}), laneAt("uRadius", {v.radius}),
              laneAt("uBox", {v.box[0], v.box[1]}), laneAt("uHalf", {v.half}), laneAt("uTurn", {30}),
              laneAt("uTint", {0.2, 0.75})}}};
}

// The timeline JSON of parameter 9931 holding a grading shader whose two controls a colour surface's
// puck drives.
inline nlohmann::json lumethGradingTimeline() {
    const nlohmann::json code = {{"key", "Lumeth"},
                                 {"label", "Lumeth"},
                                 {"code", R"(// #template color-transform
// #color-surface ring=hue xaxis="Cool,Warm" yaxis="Green,Magenta"
// #float surface="x:1 hue" puck="Balance" min=-1 max=1 default=0.3
uniform float uTemp;
// #float surface="y:1 hue" puck="Balance" min=-1 max=1 default=-0.2
uniform float uTint;
void mainImage(out vec4 c, in vec2 p) {
    vec3 s = texture(iChannel0, p / iResolution.xy).rgb;
    c = vec4(s + vec3(uTemp, uTint, -uTemp) * 0.2, 1.0);
}
)"},
                                 {"keyposes", nlohmann::json::array()}};
    return {{"lanes", {code}}};
}

}  // namespace vantrel

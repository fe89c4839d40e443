// #template generator
// #point label="Origin" default="0.5,0.5" osc=point square skipsnapping
uniform vec2 uOrigin;
// #float label="Radius" min=0 max=2 osc=ring center="0.3, 0.7"
uniform float uRadius;
// #percent label="Zoom" min=10 max=60 osc=ring link=uOrigin
uniform float uZoom;
// #multi label="Box" fields={W,H} osc=box lockaspect anchor=uOrigin
uniform vec2 uBox;
// #multi label="Spin" osc={z, x, q, y} default="10,20,30"
uniform vec3 uSpin;
// #bool osc=rotate
uniform bool uFlip;
// #bool osc=ring
uniform bool uNoRing;
// #float label="Written" osc=ring
uniform float uPos;

// #slots name="Lights" max=4 min=1 default=2
// #color label="Light {n}" puck={"Light {n}", "lightbulb"}
uniform vec4 uLightColor;
// #point label="Light {n} Position" default="0.2,0.8"
uniform vec2 uLightPos;
// #float label="Light {n} Power" min=0 max=10 default=5
uniform float uLightPower;
// #slots-end

// #slots name="Rings" max=2
// #percent label="Ring {N} Size" default=40
uniform float uRingSize;
// #slots-end

// @osc Position
//   primitive = position
//   binds     = uPos
//   mid       = vec2(0.5, 0.5)
//   toPos     = mid + uPos
//   fromPos   = pos - mid
//   skipsnapping

// @osc Sweep {
//   primitive = rotate
//   center = uOrigin
//   axes = z
//   angleOffset = 90
//   linked = yes
//   body = none
//   comment line without equals
// }
// @oscar
//   primitive = point
float notAComment;
//   binds = ignored

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    fragColor = vec4(0.0);
}

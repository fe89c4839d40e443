// #template filter
// #motionblur native off
// #frames offsets="-2,+2"
// #speed label="Pace" default=2 min=0 max=8
// #seed
// #grain size=1 default=4
// #color label="Tint" default="#2080ff" group={"Colour", "drop"}
uniform vec4 uTint;
// #float label="Glow" min=-1 max=1e39 default=nan units="px"
uniform float uGlow;
// #int min=9 max=3 default=100
uniform int uCount;
// #choice options="A,B,,C" default=-1
uniform int uMode;
// #point default="0.5,0.5" osc
uniform vec2 uCentre;
// #slots name="Rings" min=0 max=999999 default=3
// #audio source="any" bands=64
uniform vec4 uAudio;
// #gradient default="#000 0%, #fff 100%"
uniform vec4 uRamp[8];
// @osc ring center=uCentre radius=uGlow
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = fragCoord / iResolution.xy;
    fragColor = mix(texture(iChannel0, uv), uTint, uGlow) * float(uCount);
}

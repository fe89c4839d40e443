// #template filter
// #speed
// #seed default=7
// #grain label="Film" group={"Texture", "sparkles"}
// #float label="Amount"
uniform float uAmount;
// #float label="Floor" min=0
uniform float uFloor;
// #progress label="Reveal"
uniform float uReveal;
// #int label="Width" units="px"
uniform int uWidth;
// #float label="Tilt" units="deg"
uniform float uTilt;
// #choice label="Mode" options="Soft, Hard, Glow"
uniform int uMode;
// #float label="Limit" maxby=uMode maxvalues={10, 20, 30}
uniform float uLimit;
// #float label="Glow Size" visibleby=uMode visiblevalues={2}
uniform float uGlowSize;
// #choice label="Layers" options="A, ,B" multiple dropdown
uniform int uLayers;
// #choice label="Far" options="A,B" default=9
uniform int uFar;
// #bool label="Invert" default=yes
uniform bool uInvert;
// #random label="Noise Seed"
uniform float uNoise;
// #point label="Center" osc
uniform vec2 uCenter;
// #point label="Free" default="0.25,0.75"
uniform vec2 uFree;
// #angle label="Angle" default=30
uniform float uAngle;
// #angle label="Spin" osc={y,x} default=15
uniform float uSpin;
// #angle label="Dial" osc
uniform float uDial;
// #multi label="Size" fields={Width,Height} lockaspect units={px,px} group={"Shape", "square"}
uniform vec2 uSize;
// #multi label="Mix" fields={A,B,C} units={%,%,%}
uniform vec2 uMixAmounts;
// #multi label="Turn" osc={y,x} default="10,20"
uniform vec2 uTurn;
// #multi label="Offset" percent
uniform vec2 uOffset;
// #percent label="Strength" group="Shape"
uniform float uStrength;
// #color label="Tint" default="#ff8000"
uniform vec4 uTint;
// #color label="Second"
uniform vec4 uSecond;
// #color label="Tints" min=1 max=4 default=2
uniform vec4 uTints[6];
// #choice label="Mood" options="Warm, Cool, Dark, Pale" multiple dropdown
uniform int uMood;
// #color label="Moods" optionsby=uMood group={"Look", "sparkles"}
uniform vec4 uMoods[4];
// #gradient label="Ramp" default="#000000, #ff0000@0.5, #ffffff"
uniform vec4 uRamp[4];
// #bool label="Show Matte" preview=selection
uniform bool uShowMatte;
// #choice label="Key" options="All, One" preview=active-key
uniform int uActiveKey;

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    fragColor = texture(iChannel0, fragCoord / iResolution.xy) * uTint;
}

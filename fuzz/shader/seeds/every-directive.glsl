// #template generator
// #motionblur native on
// #frames offsets="-1,+1"
// #easing default="ease-in-out"
// #alpha
// #color-surface ring=hue xaxis="Cool,Warm" yaxis="Darker,Brighter" space=linear-rec709
// #speed label="Tempo" group={"Motion", "speedometer"} default=1.5 min=0 max=4
// #seed
// #grain size=2.5 default=10
// #speed label="ignored second speed"

// #color label="Base" group={"Look", "paintpalette"} default="#ff8000"
uniform vec4 uBase;
// #color label="Palette" min=2 max=5 default="#f00,#0f0,#00f"
uniform vec4 uPalette[6];
// #color optionsby=uLayers
uniform vec4 uLayerColors[3];
// #float label="Width (px)" max=2 units="px" group="Look"
uniform float uWidth;
// #percent min=10 max=5 default=2
uniform float uMix;
// #progress min=20 max=50 default=30
uniform float uReveal;
// #int min=1 max=8 default=3 maxby=uLayers maxvalues={2, 4, 8}
uniform int uSteps;
// #angle default=45 osc
uniform float uAngle;
// #bool default="yes" preview=selection
uniform bool uShow;
// #choice options="Soft, ,Hard,,Glow" default=7 dropdown preview=active-key
uniform int uMode;
// #choice options="A,B,C" multiple default="B,C"
uniform int uLayers;
// #random default=42
uniform float uSeed;
// #point default="0.25,0.75" osc
uniform vec2 uCenter;
// #multi fields={X,Y} percent min={0,,2} max=50 default="5" units={%,px} lockaspect
uniform vec2 uSize;
// #float visibleby=uMode visiblevalues={0, 2, x} surface="y:+30" puck={"Shadows", "circle"} track=0.75 pick=luma
uniform float uLift;
// #float
uniform float uNoDeclarationHere[2];
// #audio label="Beat" smooth=0.2 gate=-30 flow flowlo=2 flowhi=99 waveform=10 wavewindow=1
uniform vec4 uBeat[2];
// #gradient default="#ff0000, #00ff00@0.25, #0000ff"
uniform vec4 uRamp[4];
// #gradient default="#zzz"
uniform vec4 uFallback[20];

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = fragCoord / iResolution.xy;
    fragColor = vec4(uBase.rgb * uMix, 1.0);
}

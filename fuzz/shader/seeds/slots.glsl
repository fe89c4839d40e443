// #template generator
// #choice label="Mode" options="One, Two"
uniform int uMode;
// #slots name="Layer" max=4 default=2
// #choice label="Layer {n} Style" options="Flat, Glow"
uniform int uStyle;
// #float label="Layer {n} Amount" visibleby=uStyle visiblevalues={1}
uniform float uAmount;
// #float label="Layer {n} Size" visibleby=uMode visiblevalues={1} group="Layer {n}"
uniform float uSize;
// #color label="Layer {n} Tint"
uniform vec4 uTint;
// #slots-end
// #float label="Global"
uniform float uGlobal;

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    fragColor = uTint * uAmount;
}

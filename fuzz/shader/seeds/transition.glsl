// #template transition
// #easing default="Ease-Out"
// #float label="Softness" min=0 max=1 default=0.2 group="Edge"
uniform float uSoftness;

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = fragCoord / iResolution.xy;
    fragColor = mix(texture(iChannel0, uv), texture(iChannel1, uv), step(uv.x, iProgress));
}

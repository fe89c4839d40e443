// Soft vignette with a tint.
// #template filter
// #float label="Strength" min=0 max=2 default=0.8
uniform float uStrength;
// #color default="#1a0f2e"
uniform vec4 uTint;

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = fragCoord / iResolution.xy;
    vec4 src = texture(iChannel0, uv);
    float d = distance(uv, vec2(0.5));
    float v = smoothstep(0.8, 0.2, d * uStrength);
    fragColor = vec4(mix(uTint.rgb, src.rgb, v), src.a);
}

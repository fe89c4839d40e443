// Ripples the clip outward from the pointer.
// #template filter
// #float label="Strength" min=0 max=0.05 default=0.01
uniform float uStrength;

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = fragCoord / iResolution.xy;
    vec2 centre = iMouse.xy / iResolution.xy;
    float d = distance(uv, centre);
    vec2 dir = normalize(uv - centre + 1e-5);
    uv += dir * sin(d * 60.0 - iTime * 6.0) * uStrength;
    fragColor = texture(iChannel0, uv);
}

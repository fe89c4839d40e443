// #template generator
// #float label="Gain" default=1
uniform float uGain;

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = fragCoord / iResolution.xy;
    float level = uv.x * uGain * brightnes; // FIRST ERROR
    fragColor = vec4(vec3(level), 1.0);
}

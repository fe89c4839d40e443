// Buffer B with a type mistake.
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = fragCoord / iResolution.xy;
    vec3 wrong = uv; // FIRST ERROR
    fragColor = vec4(wrong, 1.0);
}

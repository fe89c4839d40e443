// Buffer B: a dot that orbits the frame.
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = fragCoord / iResolution.xy;
    float d = distance(uv, orbit(iTime));
    float dotMask = smoothstep(0.03, 0.0, d);
    fragColor = vec4(vec3(dotMask), dotMask) + 0.02 * trailHash(fragCoord);
}

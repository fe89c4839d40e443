// Image: the clip with the orbiting dot from Buffer B laid over it.
// #template filter
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = fragCoord / iResolution.xy;
    vec4 clip = texture(iChannel0, uv);
    vec4 dotLayer = texture(iChannel1, uv);
    fragColor = vec4(mix(clip.rgb, vec3(1.0, 0.8, 0.2), dotLayer.a), 1.0);
}

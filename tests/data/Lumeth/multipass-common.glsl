// Shared by every pass of the trail effect.
float trailHash(vec2 p) {
    return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453);
}

vec2 orbit(float t) {
    return vec2(0.5 + 0.3 * cos(t), 0.5 + 0.3 * sin(t * 1.3));
}

#version 450
// The longest tile motion among a tile and its eight neighbours: motion reaching into a tile from
// beside it is found there.
layout(set = 2, binding = 0) uniform sampler2D tileMax;
layout(location = 0) out vec4 fragColor;
void main() {
    ivec2 size = textureSize(tileMax, 0);
    ivec2 tile = ivec2(gl_FragCoord.xy);
    vec2 longest = vec2(0.0);
    float longestSquared = 0.0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            ivec2 at = tile + ivec2(dx, dy);
            if (any(lessThan(at, ivec2(0))) || any(greaterThanEqual(at, size))) continue;
            vec2 v = texelFetch(tileMax, at, 0).xy;
            float squared = dot(v, v);
            if (squared > longestSquared) {
                longestSquared = squared;
                longest = v;
            }
        }
    }
    fragColor = vec4(longest, 0.0, 1.0);
}

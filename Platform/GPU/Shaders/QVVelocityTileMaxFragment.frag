#version 450
// One texel per tile of the velocity texture: the longest motion in the tile.
layout(set = 2, binding = 0) uniform sampler2D velocity;
layout(std140, set = 1, binding = 0) uniform Params { int tileSize; };
layout(location = 0) out vec4 fragColor;
void main() {
    ivec2 size = textureSize(velocity, 0);
    ivec2 origin = ivec2(gl_FragCoord.xy) * tileSize;
    ivec2 end = min(origin + ivec2(tileSize), size);
    vec2 longest = vec2(0.0);
    float longestSquared = 0.0;
    for (int y = origin.y; y < end.y; ++y) {
        for (int x = origin.x; x < end.x; ++x) {
            vec2 v = texelFetch(velocity, ivec2(x, y), 0).xy;
            float squared = dot(v, v);
            if (squared > longestSquared) {
                longestSquared = squared;
                longest = v;
            }
        }
    }
    fragColor = vec4(longest, 0.0, 1.0);
}

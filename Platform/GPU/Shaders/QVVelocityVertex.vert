#version 450
// Velocity of a rigidly moving layer: four-float vertices (working-space x, y and two unused
// floats) drawn through the current model matrix, each carrying how many pixels its projection
// moved since the previous matrix.
layout(std430, set = 0, binding = 0) readonly buffer Vertices { vec4 vertices[]; };
layout(std140, set = 0, binding = 1) uniform Target { uvec2 targetSize; };
layout(std140, set = 0, binding = 2) uniform Current { mat4 current; };
layout(std140, set = 0, binding = 4) uniform Previous { mat4 previous; };
layout(location = 0) out vec2 motion;
void main() {
    vec2 p = vertices[gl_VertexIndex].xy;
    vec4 now = current * vec4(p, 0.0, 1.0);
    vec4 before = previous * vec4(p, 0.0, 1.0);
    vec2 halfSize = vec2(targetSize) * 0.5;
    gl_Position = vec4(now.x / halfSize.x, now.y / halfSize.y, 0.0, now.w);
    // Pixels along the target's columns and rows (clip y runs along the rows).
    bool finite = abs(now.w) > 1e-5 && abs(before.w) > 1e-5;
    motion = finite ? now.xy / now.w - before.xy / before.w : vec2(0.0);
}

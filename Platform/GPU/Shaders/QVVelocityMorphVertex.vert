#version 450
// Velocity of changing geometry: vertex i of the current shape (binding 0) was vertex i of the
// previous shape (binding 5); each is drawn through its own model matrix and the vertex carries
// the pixels its projection moved.
layout(std430, set = 0, binding = 0) readonly buffer Current { vec4 currentVertices[]; };
layout(std430, set = 0, binding = 5) readonly buffer Previous { vec4 previousVertices[]; };
layout(std140, set = 0, binding = 1) uniform Target { uvec2 targetSize; };
layout(std140, set = 0, binding = 2) uniform CurrentModel { mat4 current; };
layout(std140, set = 0, binding = 4) uniform PreviousModel { mat4 previous; };
layout(location = 0) out vec2 motion;
void main() {
    vec4 now = current * vec4(currentVertices[gl_VertexIndex].xy, 0.0, 1.0);
    vec4 before = previous * vec4(previousVertices[gl_VertexIndex].xy, 0.0, 1.0);
    vec2 halfSize = vec2(targetSize) * 0.5;
    gl_Position = vec4(now.x / halfSize.x, now.y / halfSize.y, 0.0, now.w);
    bool finite = abs(now.w) > 1e-5 && abs(before.w) > 1e-5;
    motion = finite ? now.xy / now.w - before.xy / before.w : vec2(0.0);
}

#version 450
// The transform vertex stage plus each vertex's arc distance (pixels) for dashes and trails.
layout(std430, set = 0, binding = 0) readonly buffer Vertices { vec4 vertices[]; };
layout(std140, set = 0, binding = 1) uniform Target { uvec2 targetSize; };
layout(std140, set = 0, binding = 2) uniform Model { mat4 model; };
layout(std430, set = 0, binding = 3) readonly buffer Distances { float distances[]; };
layout(location = 0) out vec2 attributes;
layout(location = 1) out float arcDistance;
void main() {
    vec4 v = vertices[gl_VertexIndex];
    vec4 q = model * vec4(v.xy, 0.0, 1.0);
    vec2 halfSize = vec2(targetSize) * 0.5;
    // Clip space y runs up the picture, and image tiles hold their bottom row first.
    gl_Position = vec4(q.x / halfSize.x, q.y / halfSize.y, 0.0, q.w);
    attributes = v.zw;
    arcDistance = distances[gl_VertexIndex];
}

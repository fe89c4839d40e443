#version 450
// A quad over the whole target, drawn as a 4-vertex triangle strip; uv runs top-down.
layout(location = 0) out vec2 uv;
void main() {
    vec2 corner = vec2((gl_VertexIndex & 2) != 0 ? 1.0 : -1.0, (gl_VertexIndex & 1) != 0 ? 1.0 : -1.0);
    uv = vec2(corner.x * 0.5 + 0.5, 0.5 - corner.y * 0.5);
    gl_Position = vec4(corner, 0.0, 1.0);
}

#version 450
// One triangle that covers the whole target, its corners past the edges so that no edge crosses it:
// a rasterizer then shades every pixel once, where the two triangles of a quad would share the
// blocks along their diagonal. Vertices past the third repeat the third, so a 4-vertex strip draws
// the same triangle and a second one of no area. uv runs top-down, as the quad's does.
layout(location = 0) out vec2 uv;
void main() {
    const int corner = min(gl_VertexIndex, 2);
    const vec2 position = vec2(corner == 1 ? 3.0 : -1.0, corner == 2 ? 3.0 : -1.0);
    uv = vec2(position.x * 0.5 + 0.5, 0.5 - position.y * 0.5);
    gl_Position = vec4(position, 0.0, 1.0);
}

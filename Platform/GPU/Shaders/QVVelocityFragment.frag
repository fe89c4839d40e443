#version 450
// Writes the interpolated motion (pixels) into a two-channel velocity target.
layout(location = 0) in vec2 motion;
layout(location = 0) out vec4 fragColor;
void main() {
    fragColor = vec4(motion, 0.0, 1.0);
}

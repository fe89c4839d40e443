#version 450
// A premultiplied colour, as given.
layout(std140, set = 1, binding = 0) uniform Fill { vec4 premultipliedColour; };
layout(location = 0) out vec4 fragColor;
void main() { fragColor = premultipliedColour; }

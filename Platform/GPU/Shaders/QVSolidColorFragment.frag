#version 450
layout(location = 0) out vec4 color;
layout(std140, binding = 0) uniform Fill { vec4 fillColor; };
void main() { color = fillColor; }

#version 450
// A picture at (u, v), premultiplied, times an opacity; v counts from the texture's first row,
// which in an image tile is the picture's bottom row.
layout(location = 0) in vec2 attributes;
layout(std140, set = 1, binding = 0) uniform Opacity { float opacity; };
layout(set = 2, binding = 0) uniform sampler2D picture;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = texture(picture, attributes) * opacity; }

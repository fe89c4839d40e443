#version 450
// A picture at (u, v) with its colour mixed towards a tint by the tint's amount (its alpha), then
// times an opacity. The picture is premultiplied; so is the result.
layout(location = 0) in vec2 attributes;
layout(std140, set = 1, binding = 0) uniform Tint { vec4 tint; };  // rgb in the surface's encoding, amount
layout(std140, set = 1, binding = 1) uniform Opacity { float opacity; };
layout(set = 2, binding = 0) uniform sampler2D picture;
layout(location = 0) out vec4 fragColor;
void main() {
    vec4 c = texture(picture, attributes);
    fragColor = vec4(mix(c.rgb, tint.rgb * c.a, clamp(tint.a, 0.0, 1.0)), c.a) * opacity;
}

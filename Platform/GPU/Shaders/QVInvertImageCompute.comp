#version 450
// Inverts the colour of an RGBA 8-bit image in place, keeping alpha.
layout(local_size_x = 8, local_size_y = 8) in;
layout(binding = 0, rgba8) uniform image2D image;
void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(image)))) return;
    vec4 c = imageLoad(image, p);
    imageStore(image, p, vec4(c.a - c.rgb, c.a));
}

#version 450
// Reconstruction blur of one layer over transparency. The layer was drawn at the end of the
// shutter; over the shutter a pixel p showed what now lies at p + v u (u from 0 to 1), v being the
// motion since the start of the shutter. Samples are taken along the neighbourhood's longest motion;
// a sample counts when its own motion reaches back to p or it is empty, otherwise p's own colour
// stands in for it (a slower part of the layer that never passed over p).
layout(set = 2, binding = 0) uniform sampler2D colour;
layout(set = 2, binding = 1) uniform sampler2D velocity;
layout(set = 2, binding = 2) uniform sampler2D neighborMax;
layout(std140, set = 1, binding = 0) uniform Params {
    int tileSize;
    int sampleCount;
};
layout(location = 0) out vec4 fragColor;
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    ivec2 size = textureSize(colour, 0);
    vec4 centre = texelFetch(colour, p, 0);
    vec2 reach = texelFetch(neighborMax, p / max(tileSize, 1), 0).xy;
    float reachLength = length(reach);
    if (reachLength < 0.5 || sampleCount < 1) {
        fragColor = centre;
        return;
    }
    vec4 sum = vec4(0.0);
    for (int i = 0; i < sampleCount; ++i) {
        float u = (float(i) + 0.5) / float(sampleCount);
        vec2 at = vec2(p) + 0.5 + reach * u;
        ivec2 texel = ivec2(floor(at));
        if (any(lessThan(texel, ivec2(0))) || any(greaterThanEqual(texel, size))) {
            continue;  // outside the picture: nothing there
        }
        vec4 sampleColour = texture(colour, at / vec2(size));
        vec2 sampleMotion = texelFetch(velocity, texel, 0).xy;
        bool reaches = length(sampleMotion) + 1.0 >= reachLength * u;
        sum += (reaches || sampleColour.a <= 0.0) ? sampleColour : centre;
    }
    fragColor = sum / float(sampleCount);
}

// Shared by the gradient and picture fragment shaders (included, never compiled on its own).

// A 64-entry ramp of colours (alpha straight) sampled evenly from 0 to 1, in the encoding of the
// surface drawn on (the caller converts them).
#define QV_RAMP_SIZE 64

// The coordinate along a gradient, 0..1, of the offset `d` from the gradient's centre: along
// `direction` over twice `halfLength` for a linear gradient (type 1), else out from the centre
// over half the span.
float qvGradientCoordinate(vec2 d, vec2 direction, float halfLength, float span, int type) {
    float t = type == 1 ? dot(d, direction) / (2.0 * halfLength) + 0.5 : 2.0 * length(d) / max(span, 1.0);
    return clamp(t, 0.0, 1.0);
}

// The colour of a ramp block at t, blended between its two nearest entries so that a gradient
// shows no steps. A macro: shaders index their own ramp block, which compiles far faster than
// handing the array to a function.
float qvRampPosition(float t) { return clamp(t, 0.0, 1.0) * float(QV_RAMP_SIZE - 1); }
#define QV_RAMP_COLOUR(ramp, t)                                                               \
    mix(ramp[int(qvRampPosition(t))], ramp[min(int(qvRampPosition(t)) + 1, QV_RAMP_SIZE - 1)], \
        fract(qvRampPosition(t)))

// The alpha of a picture drawn in a rectangle of the image (layer coordinates rectMin..rectMax,
// y down) at an object-space position (pixels from the image centre). The picture's texture holds
// its bottom row first.
float qvPictureAlphaAt(sampler2D picture, vec2 position, vec2 imageSize, vec2 rectMin, vec2 rectMax) {
    vec2 layerPoint = position / max(imageSize, vec2(1.0)) + 0.5;
    vec2 uv = (layerPoint - rectMin) / max(rectMax - rectMin, vec2(1e-6));
    return texture(picture, vec2(uv.x, 1.0 - uv.y)).a;
}

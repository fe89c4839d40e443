#pragma once

#include "Platform/GPU/GPUTypes.hpp"

namespace vantrel {

// Shaders that come with the GPU layer, written in GLSL and compiled to SPIR-V when the layer is
// built. The vertex shader draws a quad over the whole target as a 4-vertex triangle strip and
// hands the fragment shaders a top-down uv; the fragment shaders read their texture at binding 0
// (a combined image sampler) or their colour from the uniform block at binding 0.
enum class GPUBuiltinShader {
    fullScreenVertex,
    fullScreenTriangleVertex,    // the same target covered by one triangle: for fragment stages that
                                 // read gl_FragCoord, not uv; 3- and 4-vertex strips both draw it
    texturePassthroughFragment,  // the texture at uv
    solidColorFragment,          // uniform { vec4 color; }
    invertFragment,              // (a - rgb, a) of the texture
    gammaEncodeFragment,         // linear to sRGB encoding, alpha untouched
    gammaDecodeFragment,         // sRGB encoding to linear
    invertImageCompute,          // inverts an rgba8 storage image at binding 0 in place; 8x8 groups
    scaledTextureFragment,       // the texture at binding 0 times uniform { float weight; } at binding 1
    scaledDecodedTextureFragment,  // the same, its sRGB-encoded colour decoded to linear light first
    // Layer geometry: the vertex stages read four-float vertices from the storage buffer at set 0
    // binding 0 (index gl_VertexIndex), the target size (uvec2) at binding 1 and a model matrix at
    // binding 2, and pass the vertex's last two floats on; fragment buffers sit in set 1 and
    // textures in set 2, so vertex and fragment indices never collide.
    transformVertex,          // working-space pixels through the model matrix
    strokeDashVertex,         // the same plus one arc distance per vertex at binding 3
    lineFragment,             // uniform { vec4 colour; }: linear rgb and opacity, edge-antialiased
    gradientLineFragment,     // uniform { vec4 ramp[64]; } at 0, { float opacity; } at 1
    strokeDashFragment,       // the 48-byte dash block at 0, the ramp at 1
    textureOpacityFragment,   // the texture at (u, v) times uniform { float opacity; }
    fillColorFragment,        // uniform { vec4 premultipliedColour; }, as given
    // Gradients read a 64-entry sRGB ramp (uniform { vec4 ramp[64]; }) at binding 0. Fills and
    // hatches get their object-space position in the vertices' last two floats; the masked ones
    // multiply by the alpha of the picture at texture binding 0 over its rectangle.
    gradientFillFragment,          // { centre, direction, halfLength, span, type, opacity } at 1
    hachureMaskSolidFragment,      // { premultiplied colour } at 0, { imageSize, rectMin, rectMax } at 1
    hachureMaskGradientFragment,   // the gradient block at 1, the mask block at 2
    textureTintFragment,           // the texture mixed towards { vec4 tint; } at 0, { float opacity; } at 1
    textureGradientTintFragment,   // the texture mixed towards the ramp over its own rectangle;
                                   // { sin, cos, halfExtent, type, amount, opacity } at 1
    // Motion: the velocity vertex stages read the current model matrix at binding 2 and the
    // previous one at 4 (the morph stage also the previous vertices at 5) and hand the pixels each
    // vertex moved to the velocity fragment, which writes them into a two-channel target.
    velocityVertex,                // quad vertices through both matrices
    velocityMorphVertex,           // paired current and previous vertices
    velocityFragment,              // the interpolated motion
    velocityTileMaxFragment,       // the longest motion per tile of uniform { int tileSize; }
    velocityNeighborMaxFragment,   // the longest of a tile and its eight neighbours
    motionBlurGatherFragment,      // colour 0, velocity 1, neighbour max 2, { int tile, samples; }
};

GPUShaderFunction gpuBuiltinShader(GPUBuiltinShader shader);

}  // namespace vantrel

#pragma once

// Internal to the GPU layer: the form in which shaders are handed to a CPU device (Mesa's
// software Vulkan driver).

#include <cstdint>
#include <vector>

namespace vantrel {

// The binding, in descriptor set 0, of the hidden uniform block that shaders for a CPU device
// read their block index from. Past the last buffer index a stage has in Metal (30), so no caller
// of the layer uses it.
constexpr std::uint32_t kGPUHiddenZeroBinding = 31;

// Mesa's software Vulkan driver (lavapipe, 22.x) specialises a shader on the uniform values its
// branches and loop bounds depend on: with uniform data bound afresh for each draw, it compiles a
// new copy of the shader at every draw and never frees the old one. It only does so for uniform
// reads at a constant block index and offset. So each uniform block is turned into an array of one
// block, indexed by a zero the shader reads from a hidden uniform block at kGPUHiddenZeroBinding
// (the layer binds zeros to every slot nobody set): the bytes read are the same, uniform reads stay
// the driver's fast broadcast loads, and nothing is left to specialise on.
//
// A module this cannot rewrite (a uniform block used other than through access chains, a module
// that already uses the hidden binding, or any module when the device cannot index arrays of
// uniform blocks, `mayIndexUniformArrays` false) gets its uniform blocks declared read-only storage
// buffers instead, which the driver does not specialise on either, but reads lane by lane.
// Modules without uniform blocks come back unchanged, and so do modules without loops in which no
// branch or switch can depend on a uniform value: the driver has nothing to specialise them on, and
// there reads at a constant block index cost it less at every pixel than reads through the hidden
// zero (with a loop they cost it more). Malformed SPIR-V comes back unchanged, for the driver to
// refuse.
std::vector<std::uint32_t> gpuSPIRVForSoftwareDriver(const std::vector<std::uint32_t>& spirv,
                                                     bool mayIndexUniformArrays);

}  // namespace vantrel

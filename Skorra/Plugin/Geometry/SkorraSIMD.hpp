/*
 * Supplies the value arithmetic for 2D points, homogeneous vectors and transforms. Matrices
 * multiply column vectors from the left, and the matrix-by-matrix operators are built on the
 * matrix-by-vector ones, one result column at a time. Infinities and NaN run through the sums as
 * floats do.
 */
#pragma once

#include <array>

namespace vantrel::simd {

// The small vector and matrix types the drawing code computes with, laid out as the GPU code reads
// them: floats, matrices column-major (columns[c] is column c). Plain values; any thread.

struct float2 {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const float2&, const float2&) = default;
};

struct float3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    friend bool operator==(const float3&, const float3&) = default;
};

struct float4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
    friend bool operator==(const float4&, const float4&) = default;
};

// A default matrix is all zeros, not the identity; code that wants a neutral transform must ask
// for identity().
struct float3x3 {
    std::array<float3, 3> columns{};
    static constexpr float3x3 identity() { return {{float3{1, 0, 0}, float3{0, 1, 0}, float3{0, 0, 1}}}; }
    friend bool operator==(const float3x3&, const float3x3&) = default;
};

struct float4x4 {
    std::array<float4, 4> columns{};
    static constexpr float4x4 identity() {
        return {{float4{1, 0, 0, 0}, float4{0, 1, 0, 0}, float4{0, 0, 1, 0}, float4{0, 0, 0, 1}}};
    }
    friend bool operator==(const float4x4&, const float4x4&) = default;
};

inline float2 operator+(float2 a, float2 b) { return {a.x + b.x, a.y + b.y}; }
inline float2 operator-(float2 a, float2 b) { return {a.x - b.x, a.y - b.y}; }
// Component-wise, neither a dot nor a cross product: {2, 3} * {4, 5} is {8, 15}.
inline float2 operator*(float2 a, float2 b) { return {a.x * b.x, a.y * b.y}; }
inline float2 operator*(float2 a, float s) { return {a.x * s, a.y * s}; }
inline float2 operator/(float2 a, float2 b) { return {a.x / b.x, a.y / b.y}; }

// Sums the columns weighted by v's components, so columns[3] acts as a translation: it counts
// fully at w = 1 and drops out at w = 0.
inline float4 operator*(const float4x4& m, float4 v) {
    const auto& c = m.columns;
    return {c[0].x * v.x + c[1].x * v.y + c[2].x * v.z + c[3].x * v.w,
            c[0].y * v.x + c[1].y * v.y + c[2].y * v.z + c[3].y * v.w,
            c[0].z * v.x + c[1].z * v.y + c[2].z * v.z + c[3].z * v.w,
            c[0].w * v.x + c[1].w * v.y + c[2].w * v.z + c[3].w * v.w};
}

// Transforms each column of b by a, so b acts first on a vector; swapping the factors generally
// changes the result.
inline float4x4 operator*(const float4x4& a, const float4x4& b) {
    float4x4 result;
    for (int c = 0; c < 4; ++c) result.columns[c] = a * b.columns[c];
    return result;
}

inline float3 operator*(const float3x3& m, float3 v) {
    const auto& c = m.columns;
    return {c[0].x * v.x + c[1].x * v.y + c[2].x * v.z, c[0].y * v.x + c[1].y * v.y + c[2].y * v.z,
            c[0].z * v.x + c[1].z * v.y + c[2].z * v.z};
}

inline float3x3 operator*(const float3x3& a, const float3x3& b) {
    float3x3 result;
    for (int c = 0; c < 3; ++c) result.columns[c] = a * b.columns[c];
    return result;
}

}  // namespace vantrel::simd

#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Lumeth/Plugin/Render/QVGLSLWrapper.hpp"

namespace vantrel {

// The outcome of compiling one shader section: GLSL (wrapped) -> SPIR-V -> Metal Shading
// Language, with the names and resource indices a pipeline needs, or the compiler's log.
//
// Built once by the transpiler and then shared read-only through its cache: callers get a
// pointer to const and may read it from any thread.
class QVGLSLTranspileResult {
public:
    // The "not bound" index value.
    static constexpr std::int64_t notFound = std::numeric_limits<std::int64_t>::max();

    // The complete Metal source (translated fragment shader plus the `qvVertex` function), or
    // nothing on failure.
    const std::optional<std::string>& msl() const { return msl_; }
    // 32 lower-case hex digits: the first 16 bytes of the SHA-256 of `msl`; nothing without it.
    const std::optional<std::string>& mslDigest() const { return mslDigest_; }
    // The SPIR-V the Metal text was translated from (what the GPU layer runs here); empty on failure.
    const std::vector<std::uint32_t>& spirv() const { return spirv_; }
    const std::string& fragmentName() const { return fragmentName_; }
    const std::string& vertexName() const { return vertexName_; }
    // Nothing on success; the compiler's log on failure.
    const std::optional<std::string>& errorLog() const { return errorLog_; }
    bool shimmedFromRawGL() const { return shimmedFromRawGL_; }
    std::int64_t userLineOffset() const { return userLineOffset_; }
    std::uint64_t declaredChannelMask() const { return declaredChannelMask_; }
    std::int64_t neighborCount() const { return neighborCount_; }
    bool succeeded() const { return msl_.has_value() && !errorLog_.has_value(); }

    // Indices per channel (0 to 3) and per neighbour frame (0 to 7) at which a draw binds the
    // texture and sampler: the resource's binding in `spirv`, which is the index the GPU layer
    // gives it (the Metal text numbers its resources on its own and is not run here); `notFound`
    // for an index out of range or a resource the shader does not take.
    std::int64_t textureIndexForChannel(std::int64_t index) const;
    std::int64_t samplerIndexForChannel(std::int64_t index) const;
    std::int64_t textureIndexForNeighbor(std::int64_t index) const;
    std::int64_t samplerIndexForNeighbor(std::int64_t index) const;

    // The first compiler message and the user line it concerns. False (outputs untouched) when
    // there is no error log. Otherwise true: the line is the reported line less the wrapper's
    // offset (0 when negative or when the log names no line); the message is that line's text.
    bool firstError(std::string* message, std::int64_t* line) const;

    // The first non-blank line of the error log, trimmed; nothing without one.
    std::optional<std::string> firstLogLine() const;

    // Building; the transpiler calls these before it shares the result.
    void setTextureSamplerForChannel(std::int64_t texture, std::int64_t sampler, std::int64_t channel);
    void setTextureSamplerForNeighbor(std::int64_t texture, std::int64_t sampler, std::int64_t neighbor);

private:
    friend class QVGLSLTranspilerBuild;

    std::optional<std::string> msl_;
    std::optional<std::string> mslDigest_;
    std::vector<std::uint32_t> spirv_;
    std::string fragmentName_ = "main0";
    std::string vertexName_ = "qvVertex";
    std::optional<std::string> errorLog_;
    bool shimmedFromRawGL_ = false;
    std::int64_t userLineOffset_ = 0;
    std::uint64_t declaredChannelMask_ = 0;
    std::int64_t neighborCount_ = 0;
    std::array<std::int64_t, 4> channelTextures_{notFound, notFound, notFound, notFound};
    std::array<std::int64_t, 4> channelSamplers_{notFound, notFound, notFound, notFound};
    std::array<std::int64_t, 8> neighborTextures_{notFound, notFound, notFound, notFound,
                                                  notFound, notFound, notFound, notFound};
    std::array<std::int64_t, 8> neighborSamplers_{notFound, notFound, notFound, notFound,
                                                  notFound, notFound, notFound, notFound};
};

// The most private memory (arrays and other variables of a pass's own, globals and locals
// together) one section may ask for: 4096 floats. A software GPU driver compiles such storage into
// registers, and its compile time and memory grow faster than the storage does (a few seconds here,
// minutes for eight times as much), so a larger section fails to compile with a message that names
// its largest variable and this limit, and the error shader is drawn in its place.
inline constexpr std::uint64_t kQVSectionPrivateStorageLimitBytes = 16384;

// Compiles one section as the Image pass or as a buffer pass. Never fails: a failed compile is a
// result with an error log. Results are cached process-wide (64 most recently used texts per
// pass kind, failures included), so asking again for the same text returns the same object
// without compiling. Any thread; compilations are serialised inside. An Image pass compiled for an
// output variant (QVWrapGLSL) is cached apart from the general one.
std::shared_ptr<const QVGLSLTranspileResult> QVTranspileGLSL(std::string_view section,
                                                             const QVGLSLOutputVariant* variant = nullptr);
std::shared_ptr<const QVGLSLTranspileResult> QVTranspileGLSLBuffer(std::string_view section);

// Reads the first "ERROR: <source>:<line>: text" (or WARNING) line of a compiler log the way
// firstError does, for a wrapper that put `userLineOffset` lines before the user's code.
// False (outputs untouched) for an empty log.
bool QVFirstErrorInLog(std::string_view log, std::int64_t userLineOffset, bool shimmedFromRawGL, std::string* message,
                       std::int64_t* line);

// The channel-use bits of a text: bit N when "iChannelN" occurs outside comments.
std::uint64_t QVChannelUseBits(std::string_view text);

}  // namespace vantrel

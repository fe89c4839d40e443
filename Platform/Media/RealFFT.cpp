/*
 * Computes the spectrum of a power-of-two block of real samples through kissfft, and builds a
 * scaled Hann window. The plan and a scratch spectrum are allocated once; each transform
 * overwrites that scratch, then repacks it for the caller.
 */
#include "Platform/Media/RealFFT.hpp"

#include <kissfft/kiss_fftr.h>

#include <cmath>
#include <numbers>

namespace vantrel {

struct RealFFT::Impl {
    kiss_fftr_cfg config = nullptr;
    std::vector<kiss_fft_cpx> spectrum;
    ~Impl() {
        if (config) {
            kiss_fftr_free(config);
        }
    }
};

RealFFT::RealFFT() : impl_(std::make_unique<Impl>()) {}
RealFFT::~RealFFT() = default;
RealFFT::RealFFT(RealFFT&&) noexcept = default;
RealFFT& RealFFT::operator=(RealFFT&&) noexcept = default;

std::optional<RealFFT> RealFFT::make(std::size_t log2Size) {
    if (log2Size < 1 || log2Size > 24) {
        return std::nullopt;
    }
    RealFFT fft;
    fft.size_ = std::size_t(1) << log2Size;
    fft.impl_->config = kiss_fftr_alloc(int(fft.size_), 0, nullptr, nullptr);
    if (!fft.impl_->config) {
        return std::nullopt;
    }
    // N real samples give N/2 + 1 distinct bins, DC to Nyquist: 5 for N = 8.
    fft.impl_->spectrum.resize(fft.size_ / 2 + 1);
    return fft;
}

void RealFFT::forward(std::span<const float> samples, std::span<std::complex<float>> output) {
    kiss_fftr(impl_->config, samples.data(), impl_->spectrum.data());
    const std::size_t half = size_ / 2;
    const auto& spectrum = impl_->spectrum;
    // Twice the plain transform, and DC and Nyquist (both real) packed into value 0.
    output[0] = {2 * spectrum[0].r, 2 * spectrum[half].r};
    // For N = 8 this copies bins 1 to 3. A shorter output loses the high bins, but needs room for
    // value 0.
    for (std::size_t k = 1; k < half && k < output.size(); ++k) {
        output[k] = {2 * spectrum[k].r, 2 * spectrum[k].i};
    }
}

std::vector<float> normalizedHannWindow(std::size_t size) {
    std::vector<float> window(size);
    for (std::size_t i = 0; i < size; ++i) {
        // From size 3 up, 1 − cos has a mean square of 1.5, and 0.8165² × 1.5 ≈ 1.
        window[i] = float(0.8165 * (1.0 - std::cos(2.0 * std::numbers::pi * double(i) / double(size))));
    }
    return window;
}

}  // namespace vantrel

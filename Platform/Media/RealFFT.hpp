#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vantrel {

// A forward FFT of real samples, of a power-of-two length N, with the conventions the spectrogram
// analysis was tuned against: the N real samples give N/2 complex values, each twice the
// unnormalised discrete Fourier transform, and value 0 carries the DC term as its real part and the
// Nyquist term as its imaginary part. Not for concurrent use; make one per thread.
class RealFFT {
public:
    // Nothing when 2^log2Size is below 2 or the transform cannot be set up.
    static std::optional<RealFFT> make(std::size_t log2Size);
    ~RealFFT();
    RealFFT(RealFFT&&) noexcept;
    RealFFT& operator=(RealFFT&&) noexcept;

    std::size_t size() const { return size_; }

    // Transforms size() samples into size()/2 values as described above.
    void forward(std::span<const float> samples, std::span<std::complex<float>> output);

private:
    RealFFT();
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::size_t size_ = 0;
};

// The periodic Hann window of `size` points scaled to a root-mean-square near 1:
// w[i] = 0.8165 × (1 − cos(2πi/size)).
std::vector<float> normalizedHannWindow(std::size_t size);

}  // namespace vantrel

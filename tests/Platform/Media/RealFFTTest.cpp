/*
 * Checks the scale and packing of RealFFT's output on a signal with known components, and the
 * scale of the Hann window. The expected values fix a convention in which results are twice the
 * mathematical transform.
 */
#include "Platform/Media/RealFFT.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vantrel {
namespace {

TEST(RealFFT, GivesTwiceTheTransformWithDCAndNyquistPacked) {
    constexpr std::size_t n = 64;
    // The argument is the base-two logarithm of the size: 6 gives 64 samples.
    auto fft = RealFFT::make(6);
    ASSERT_TRUE(fft);
    ASSERT_EQ(fft->size(), n);
    // DC 0.25, a cosine of amplitude 0.5 at bin 5 and a Nyquist term of 0.125.
    std::vector<float> samples(n);
    for (std::size_t i = 0; i < n; ++i) {
        // A term that changes sign from sample to sample is the Nyquist frequency, bin 32.
        samples[i] = float(0.25 + 0.5 * std::cos(2 * std::numbers::pi * 5 * double(i) / n) + (i % 2 ? -0.125 : 0.125));
    }
    // DC and Nyquist of a real signal have no imaginary part, so they share element 0 and 32
    // elements hold all 33 bins.
    std::vector<std::complex<float>> spectrum(n / 2);
    fft->forward(samples, spectrum);
    EXPECT_NEAR(spectrum[0].real(), 2 * 0.25 * n, 1e-3);   // DC
    EXPECT_NEAR(spectrum[0].imag(), 2 * 0.125 * n, 1e-3);  // Nyquist
    // A cosine splits between a positive and a negative frequency, so its bin gets amplitude * n /
    // 2 = 16, doubled to 32.
    EXPECT_NEAR(std::abs(spectrum[5]), 2 * 0.5 * n / 2, 1e-3);
    EXPECT_NEAR(std::abs(spectrum[6]), 0, 1e-3);

    EXPECT_FALSE(RealFFT::make(0));
}

TEST(RealFFT, NormalizedHannWindowHasUnitPower) {
    const std::vector<float> window = normalizedHannWindow(2048);
    EXPECT_EQ(window[0], 0.0f);
    // In the middle 1 - cos(pi) is 2, so the peak is twice the factor 0.8165, a rounded sqrt(2/3).
    // The tight tolerance ties the window to the rounded factor.
    EXPECT_NEAR(window[1024], 2 * 0.8165, 1e-6);
    double power = 0;
    for (const float w : window) power += double(w) * w;
    EXPECT_NEAR(std::sqrt(power / 2048), 1.0, 1e-3);
}

}  // namespace
}  // namespace vantrel

#pragma once

// A drawing destination that keeps nothing, for laying a toolbar or handles out without looking at
// what they draw.

#include <span>
#include <string_view>

#include "Platform/FxPlug/FxOnScreenControl.hpp"

namespace vantrel::testing {

class NullDrawing : public FxOSCDrawing {
public:
    explicit NullDrawing(double width = 320, double height = 180) : width_(width), height_(height) {}
    double width() const override { return width_; }
    double height() const override { return height_; }
    void strokePath(std::span<const FxOSCPoint>, bool, FxColor, double, std::span<const double>) override {}
    void fillPolygon(std::span<const FxOSCPoint>, FxColor) override {}
    void strokeEllipse(FxOSCPoint, double, double, FxColor, double) override {}
    void fillEllipse(FxOSCPoint, double, double, FxColor) override {}
    void drawText(FxOSCPoint, std::string_view, FxColor, double) override {}

private:
    double width_, height_;
};

}  // namespace vantrel::testing

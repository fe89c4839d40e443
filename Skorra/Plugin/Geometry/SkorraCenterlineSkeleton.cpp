/*
 * Reduces an ink mask to lines one pixel wide and walks those lines into point chains that
 * CenterlineFitChain turns into curves. CenterlineSkeletonize thins and prunes the mask in place
 * and returns a thickness; CenterlineTrace then only reads the mask and keeps its own visited map.
 * Both stages judge a pixel by its crossing number, the count of separate ink branches around it:
 * 1 is a free end, 2 a chain pixel, more than 2 a junction. The loops that look at neighbours stay
 * one pixel inside the raster, because the lookups do no bounds checks.
 */
#include "Skorra/Plugin/Geometry/SkorraCenterlineSkeleton.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <optional>

namespace vantrel {
namespace {

// A pixel's eight neighbours as one byte: bit k is neighbour k in the order north, north-east,
// east, south-east, south, south-west, west, north-west.
using NeighbourCode = unsigned;

constexpr int kNorth = 0, kEast = 2, kSouth = 4, kWest = 6;

// Counts the empty-to-ink changes on one trip round the ring; the modulo closes it from north-west
// back to north. North and south alone (bits 0 and 4, code 17) give 2, while north and north-east
// (code 3) touch each other and give 1. No ink and ink all round both give 0.
constexpr int crossingNumber(NeighbourCode code) {
    int transitions = 0;
    for (int k = 0; k < 8; ++k) {
        const bool here = (code >> k) & 1u;
        const bool next = (code >> ((k + 1) % 8)) & 1u;
        if (!here && next)
            ++transitions;
    }
    return transitions;
}

constexpr std::array<std::uint8_t, 256> kCrossingNumbers = [] {
    std::array<std::uint8_t, 256> table{};
    for (NeighbourCode code = 0; code < 256; ++code)
        table[code] = static_cast<std::uint8_t>(crossingNumber(code));
    return table;
}();

// Whether Zhang-Suen's first (0) or second (1) sub-iteration removes a pixel with these neighbours.
constexpr std::array<std::array<bool, 256>, 2> kThinningRemoves = [] {
    std::array<std::array<bool, 256>, 2> table{};
    for (NeighbourCode code = 0; code < 256; ++code) {
        const int inkNeighbours = std::popcount(code);
        // Fewer than two neighbours means a line end or a dot, which must survive; more than six
        // means the pixel is still deep in the ink. A crossing number other than 1 means that
        // removing the pixel could cut a connection.
        if (inkNeighbours < 2 || inkNeighbours > 6 || crossingNumber(code) != 1)
            continue;
        const bool n = (code >> kNorth) & 1u, e = (code >> kEast) & 1u, s = (code >> kSouth) & 1u,
                   w = (code >> kWest) & 1u;
        // The first table removes pixels whose east or south is empty, or whose north and west
        // both are; the second mirrors this. Treating opposite sides in turn keeps a line two
        // pixels thick from vanishing at once: inside a horizontal one the lower row goes in step
        // 0, and the upper row is then left with only east and west, crossing number 2, and stays.
        table[0][code] = !(n && e && s) && !(e && s && w);
        table[1][code] = !(n && e && w) && !(n && s && w);
    }
    return table;
}();

constexpr std::size_t kNoPixel = static_cast<std::size_t>(-1);

// Index offsets and step kinds of the neighbours of a mask `width` pixels wide.
class Neighbours {
public:
    explicit Neighbours(int width)
        : offsets_{-std::ptrdiff_t{width}, -std::ptrdiff_t{width} + 1, 1,  std::ptrdiff_t{width} + 1,
                   std::ptrdiff_t{width},  std::ptrdiff_t{width} - 1,  -1, -std::ptrdiff_t{width} - 1} {}

    // Negative offsets wrap when converted to an unsigned index, and the sum still comes out right
    // for an inner pixel. From a border pixel the result could fall in another row or outside the
    // buffer.
    std::size_t at(std::size_t pixel, int k) const { return pixel + offsets_[k]; }

    NeighbourCode code(const std::uint8_t* mask, std::size_t pixel) const {
        NeighbourCode code = 0;
        for (int k = 0; k < 8; ++k)
            code |= NeighbourCode{mask[at(pixel, k)] != 0} << k;
        return code;
    }

    int crossing(const std::uint8_t* mask, std::size_t pixel) const { return kCrossingNumbers[code(mask, pixel)]; }

    // The pixel a skeleton walk goes to from `pixel`, having come from `previous`: the first ink
    // neighbour north, east, south or west, else the first diagonal one, never `previous` nor a
    // pixel already `visited` (when a visited map is given). With `avoidAround`, a pixel next to
    // that one is taken only when there is no other way on.
    std::optional<std::size_t> next(const std::uint8_t* mask, std::size_t pixel, std::size_t previous,
                                    const std::uint8_t* visited, std::size_t avoidAround = kNoPixel) const {
        std::optional<std::size_t> fallback;
        // Straight neighbours come before diagonal ones so that a walk round a stair step takes
        // the corner pixel instead of jumping past it and leaving it unvisited.
        for (const int k : {0, 2, 4, 6, 1, 3, 5, 7}) {
            const std::size_t candidate = at(pixel, k);
            if (!mask[candidate] || candidate == previous || (visited && visited[candidate]))
                continue;
            if (avoidAround == kNoPixel || !touching(candidate, avoidAround))
                return candidate;
            if (!fallback)
                fallback = candidate;
        }
        return fallback;
    }

private:
    bool touching(std::size_t a, std::size_t b) const {
        // The offset to the south neighbour is the mask width. Columns and rows are compared
        // separately, so the last pixel of one row and the first of the next do not count as
        // touching.
        const auto width = std::size_t(offsets_[4]);
        const auto apart = [](std::size_t u, std::size_t v) { return u > v ? u - v : v - u; };
        return apart(a % width, b % width) <= 1 && apart(a / width, b / width) <= 1;
    }

    std::array<std::ptrdiff_t, 8> offsets_;
};

bool usable(std::span<const std::uint8_t> mask, int width, int height) {
    return width >= 3 && height >= 3 && mask.size() >= std::size_t(width) * std::size_t(height);
}

}  // namespace

void CenterlineThin(std::span<std::uint8_t> mask, int width, int height) {
    if (!usable(mask, width, height))
        return;
    const Neighbours neighbours(width);
    std::uint8_t* pixels = mask.data();
    // Only ink pixels can be removed, so each sub-iteration looks at the ink left, not the raster.
    std::vector<std::size_t> ink;
    for (int r = 1; r < height - 1; ++r) {
        for (int c = 1; c < width - 1; ++c) {
            const std::size_t pixel = std::size_t(r) * width + c;
            if (pixels[pixel])
                ink.push_back(pixel);
        }
    }
    std::vector<std::size_t> removed;
    for (int pass = 0; pass < 1000; ++pass) {
        bool changed = false;
        // Each sub-iteration first collects its pixels against an unchanged mask and clears them
        // afterwards. Clearing during the scan would let the scan order shape the skeleton.
        for (int step = 0; step < 2; ++step) {
            removed.clear();
            for (const std::size_t pixel : ink) {
                if (kThinningRemoves[step][neighbours.code(pixels, pixel)])
                    removed.push_back(pixel);
            }
            // The other sub-iteration may still find work, so only a pass in which both come up
            // empty ends the loop.
            if (removed.empty())
                continue;
            for (const std::size_t pixel : removed)
                pixels[pixel] = 0;
            std::erase_if(ink, [pixels](std::size_t pixel) { return pixels[pixel] == 0; });
            changed = true;
        }
        if (!changed)
            break;
    }
}

std::size_t CenterlineCountFg(std::span<const std::uint8_t> mask, int width, int height) {
    if (width <= 0 || height <= 0)
        return 0;
    // The smaller of buffer and raster size bounds the count, so a short buffer is not read past
    // its end. Border pixels are counted too.
    const std::size_t size = std::min(mask.size(), std::size_t(width) * std::size_t(height));
    std::size_t count = 0;
    for (std::size_t i = 0; i < size; ++i)
        count += mask[i] != 0;
    return count;
}

void CenterlinePruneSpurs(std::span<std::uint8_t> mask, int width, int height, int longestSpur) {
    if (!usable(mask, width, height) || longestSpur <= 0)
        return;
    const Neighbours neighbours(width);
    std::uint8_t* pixels = mask.data();
    std::vector<std::size_t> spur;
    for (int round = 0; round < 255; ++round) {
        bool removedAny = false;
        for (int r = 1; r < height - 1; ++r) {
            for (int c = 1; c < width - 1; ++c) {
                const std::size_t end = std::size_t(r) * width + c;
                if (!pixels[end] || neighbours.crossing(pixels, end) != 1)
                    continue;
                spur.assign(1, end);
                std::size_t previous = kNoPixel;
                std::size_t current = end;
                // At step n the spur holds n + 1 pixels, so with a limit of 4 a branch of four
                // pixels before the junction is removed and one of five stays. The limit also ends
                // walks that would otherwise go round a loop, as no visited map is used here.
                for (int step = 0; step < longestSpur; ++step) {
                    const std::optional<std::size_t> next = neighbours.next(pixels, current, previous, nullptr);
                    if (!next)
                        break;
                    if (neighbours.crossing(pixels, *next) > 2) {
                        // The junction pixel is not part of the spur and stays. Clearing takes
                        // effect at once: when one arm of a three-way fork goes, the crossing
                        // number there can drop to 2, and a later walk along the other arm passes
                        // through instead of erasing it as well.
                        for (const std::size_t pixel : spur)
                            pixels[pixel] = 0;
                        removedAny = true;
                        break;
                    }
                    spur.push_back(*next);
                    previous = current;
                    current = *next;
                }
            }
        }
        // Removing a spur can lower the crossing number of its junction, so branches that used to
        // stop there are judged again in the next round.
        if (!removedAny)
            break;
    }
}

double CenterlineSkeletonize(CenterlineMask& mask) {
    // Read from the stored count, which must have been filled in before the call; thinning and
    // pruning do not update it.
    const double ink = double(mask.inkCount);
    CenterlineThin(mask.pixels, mask.width, mask.height);
    const std::size_t thinned = CenterlineCountFg(mask.pixels, mask.width, mask.height);
    // Average thickness sets the limit: 1200 ink pixels over 100 thinned ones allow spurs of 12.
    // The clamp applies to this limit only, so 6000 over 100 prunes up to 40 while the returned
    // thickness is 60 or more.
    const int longestSpur =
        thinned == 0 ? 4 : static_cast<int>(std::lround(std::min(std::max(ink / double(thinned), 4.0), 40.0)));
    CenterlinePruneSpurs(mask.pixels, mask.width, mask.height, longestSpur);
    const std::size_t skeleton = CenterlineCountFg(mask.pixels, mask.width, mask.height);
    return skeleton == 0 ? 4.0 : ink / double(skeleton);
}

CenterlineTraceResult CenterlineTrace(std::span<const std::uint8_t> mask, int width, int height, int innerWidth,
                                      int innerHeight, double thickness, const CenterlinePreset& preset) {
    CenterlineTraceResult result;
    if (!usable(mask, width, height) || innerWidth <= 0 || innerHeight <= 0)
        return result;
    const Neighbours neighbours(width);
    const std::uint8_t* pixels = mask.data();
    const std::size_t pixelCount = std::size_t(width) * std::size_t(height);
    std::vector<std::uint8_t> visited(pixelCount, 0);
    std::vector<QVFloat2> chain;
    chain.reserve(std::min<std::size_t>(pixelCount, 4096));
    result.chains.reserve(8);

    // The half-pixel shift aims at pixel centres: with an inner raster of 100 x 100, mask pixel
    // (1, 1) becomes (0.005, 0.995).
    const auto layerPoint = [&](std::size_t pixel) {
        const double c = double(pixel % std::size_t(width));
        const double r = double(pixel / std::size_t(width));
        return QVFloat2{static_cast<float>((c - 0.5) / innerWidth), static_cast<float>(1.0 - (r - 0.5) / innerHeight)};
    };
    // A step is diagonal when both column and row change. Lengths add up even for chains that the
    // fit later turns down.
    const auto addStep = [&](std::size_t from, std::size_t to) {
        const bool diagonal = from % std::size_t(width) != to % std::size_t(width) && from / width != to / width;
        result.tracedLength += diagonal ? std::numbers::sqrt2 : 1.0;
    };
    const auto emit = [&] {
        if (chain.size() < 2)
            return;
        if (auto fitted = CenterlineFitChain(chain, innerWidth, innerHeight, thickness, preset)) {
            result.chains.push_back(std::move(*fitted));
        }
    };
    const auto isChainPixel = [&](std::size_t pixel) { return neighbours.crossing(pixels, pixel) == 2; };
    // Walks from `start` through `through` until it reaches a node or runs out of unvisited pixels.
    // Leaving a node, the walk keeps off the node's other neighbours: they start its other branches,
    // and cutting across to one would leave the rest of this branch to fall apart into scraps.
    const auto walk = [&](std::size_t start, std::size_t through) {
        chain.assign(1, layerPoint(start));
        std::size_t previous = start;
        std::size_t current = through;
        while (true) {
            chain.push_back(layerPoint(current));
            addStep(previous, current);
            // A node closes the chain as its last point but is not marked visited, so other
            // branches can end at it too.
            if (!isChainPixel(current))
                break;
            visited[current] = 1;
            // Applies only to the first step after leaving a node; later steps, and walks that
            // start on a chain pixel, take the first way on.
            const std::size_t avoidAround = previous == start && !isChainPixel(start) ? start : kNoPixel;
            const std::optional<std::size_t> next =
                neighbours.next(pixels, current, previous, visited.data(), avoidAround);
            if (!next || chain.size() >= pixelCount)
                break;
            previous = current;
            current = *next;
        }
        emit();
    };

    // Every branch that leaves a node (an end or a junction), then whatever is left: closed loops.
    for (int r = 1; r < height - 1; ++r) {
        for (int c = 1; c < width - 1; ++c) {
            const std::size_t node = std::size_t(r) * width + c;
            if (!pixels[node] || isChainPixel(node))
                continue;
            for (int k = 0; k < 8; ++k) {
                const std::size_t neighbour = neighbours.at(node, k);
                if (!pixels[neighbour])
                    continue;
                if (isChainPixel(neighbour)) {
                    // A branch between two nodes is walked from whichever node the scan meets
                    // first. Its pixels are visited by then, so the node at the other end does not
                    // trace it again.
                    if (!visited[neighbour])
                        walk(node, neighbour);
                } else if (node < neighbour) {
                    // Two adjacent nodes: the short link between them, once.
                    chain.assign({layerPoint(node), layerPoint(neighbour)});
                    addStep(node, neighbour);
                    emit();
                }
            }
        }
    }
    // Has to follow the node pass: starting on any chain pixel earlier would begin an open branch
    // in its middle and split it in two.
    for (int r = 1; r < height - 1; ++r) {
        for (int c = 1; c < width - 1; ++c) {
            const std::size_t start = std::size_t(r) * width + c;
            if (!pixels[start] || visited[start] || !isChainPixel(start))
                continue;
            // The walk marks only pixels after its start, so the start is marked here; otherwise
            // the walk could step onto it again and a later scan position could reuse it.
            visited[start] = 1;
            for (int k = 0; k < 8; ++k) {
                const std::size_t neighbour = neighbours.at(start, k);
                if (pixels[neighbour]) {
                    walk(start, neighbour);
                    break;
                }
            }
        }
    }
    return result;
}

}  // namespace vantrel

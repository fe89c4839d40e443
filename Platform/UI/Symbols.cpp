/*
 * Keeps a table of named line drawings and paints any of them into a rectangle or an icon. Each
 * drawing is a list of paths in a unit square with y down, and each path is either stroked or
 * filled, so one scaling step serves all sizes. The table is built at the first lookup and only
 * read afterwards. The name test and the painting both use it, so they agree on which names exist,
 * and the icon route paints into a pixmap through the same painting function. The path builders at
 * the top supply the table with its recurring outlines.
 */
#include "Platform/UI/Symbols.hpp"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <string>

namespace vantrel::Symbols {

namespace {

// Every symbol is drawn in a unit square: paths in 0..1 coordinates, strokes as a share of the side.
enum class Ink { stroke, fill };
// One path with the way it is inked. A drawing lists its shapes in painting order, and the colour
// is not stored: it comes with each paint call.
struct Shape {
    QPainterPath path;
    // Stroke is the default, so a table entry with a path alone is an outline and only filled
    // shapes need to name their ink.
    Ink ink = Ink::stroke;
};
using Drawing = std::vector<Shape>;

// Joins the points by straight lines and leaves the path open. Entries that want a closed outline
// repeat the first point at the end, as the triangle of "play.fill" does. No points give an empty
// path.
QPainterPath polyline(std::initializer_list<QPointF> points) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& point : points) {
        if (first) {
            path.moveTo(point);
            first = false;
        } else {
            path.lineTo(point);
        }
    }
    return path;
}

QPainterPath circle(QPointF centre, double radius) {
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

// Walks ten corners in steps of 36 degrees, starting straight up, with the outer radius 0.5 on
// even steps and the inner radius 0.2 on odd ones. The centre sits at 0.53 rather than 0.5 because
// the star reaches further up than down: its top is at 0.03 and its lower points are at about
// 0.93, which leaves similar margins.
QPainterPath star() {
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 == 0 ? 0.5 : 0.2;
        const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const QPointF point(0.5 + radius * std::cos(angle), 0.53 + radius * std::sin(angle));
        // The first corner must start the path; a lineTo there would draw a line from the origin.
        i == 0 ? path.moveTo(point) : path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

// An open arc of the circle, from startDegrees (counter-clockwise from the right) sweeping spanDegrees.
QPainterPath arc(QPointF centre, double radius, double startDegrees, double spanDegrees) {
    QPainterPath path;
    // Qt describes an arc by the box around its whole circle, so the centre and radius are turned
    // into one.
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // Moves to the arc's start first, because arcTo joins the current point to that start with a
    // straight line, and in a new path the current point is (0, 0). A negative span runs
    // clockwise.
    path.arcMoveTo(box, startDegrees);
    path.arcTo(box, startDegrees, spanDegrees);
    return path;
}

QPainterPath lines(std::initializer_list<std::pair<double, double>> spans, double top, double gap) {
    QPainterPath path;
    double y = top;
    for (const auto& [from, to] : spans) {
        path.moveTo(from, y);
        path.lineTo(to, y);
        y += gap;
    }
    return path;
}

// The inset is the distance of the cross's ends from the square's edges, so a larger one gives a
// smaller cross: 0.2 runs from 0.2 to 0.8, and 0.34, used inside circles, from 0.34 to 0.66.
QPainterPath xmark(double inset) {
    QPainterPath path = polyline({{inset, inset}, {1 - inset, 1 - inset}});
    path.addPath(polyline({{1 - inset, inset}, {inset, 1 - inset}}));
    return path;
}

// A filled shape with the strokes cut out of it, as the symbol set draws marks inside filled shapes.
QPainterPath cutOut(const QPainterPath& solid, const QPainterPath& strokes) {
    // Subtracting works on areas, and a bare line has none, so the strokes are first widened into
    // an outline. The width 0.11 is the share of the side that paint uses for its pen at ordinary
    // sizes, so cut marks match drawn ones there. Unlike the pen, the cut does not thicken for
    // tiny symbols. The gaps are real holes that show whatever lies behind the symbol.
    QPainterPathStroker stroker;
    stroker.setWidth(0.11);
    stroker.setCapStyle(Qt::RoundCap);
    return solid.subtracted(stroker.createStroke(strokes));
}

// Two cards peeking out above the front one, as the stack symbols draw them.
QPainterPath stackedCards() {
    // The upper line is shorter than the lower one, so the cards seem to recede. Both lie above
    // 0.36, where frontCard begins, and the two functions have to be changed together to keep that
    // gap.
    QPainterPath path = polyline({{0.2, 0.26}, {0.8, 0.26}});
    path.addPath(polyline({{0.3, 0.14}, {0.7, 0.14}}));
    return path;
}

// The front card of the stack symbols.
QPainterPath frontCard() {
    // Spans 0.08 to 0.92 across and 0.36 to 0.9 down. It is a path of its own so that one symbol
    // can stroke it and others can fill it with a mark cut out.
    QPainterPath path;
    path.addRoundedRect(QRectF(0.08, 0.36, 0.84, 0.54), 0.1, 0.1);
    return path;
}

// A four-pointed star, the mark of the sparkles symbols.
QPainterPath sparkle(QPointF centre, double radius) {
    QPainterPath path;
    // The four tips lie at the full radius, and the control point of each side lies close to the
    // centre, which bends the sides inward. For radius 0.4, inner is 0.12 and each control point
    // is 0.036 from the centre along both axes.
    const double inner = radius * 0.3;
    path.moveTo(centre.x(), centre.y() - radius);
    path.quadTo(centre.x() + inner * 0.3, centre.y() - inner * 0.3, centre.x() + radius, centre.y());
    path.quadTo(centre.x() + inner * 0.3, centre.y() + inner * 0.3, centre.x(), centre.y() + radius);
    path.quadTo(centre.x() - inner * 0.3, centre.y() + inner * 0.3, centre.x() - radius, centre.y());
    path.quadTo(centre.x() - inner * 0.3, centre.y() - inner * 0.3, centre.x(), centre.y() - radius);
    return path;
}

// Returns the one shared table. std::less<> lets it be searched with a string_view without
// building a std::string. When a name appears twice in the list, the map keeps the first entry, so
// a new entry needs a name not used above it. The braces nest as drawing, then shape, then path
// with an optional ink; paths that need more than the builders offer come from a lambda called on
// the spot.
const std::map<std::string, Drawing, std::less<>>& drawings() {
    // Allocated once and never deleted, so the returned reference stays good even while other
    // static objects are being destroyed at exit. The language makes this first construction safe
    // against two threads arriving together.
    static const auto* table = new std::map<std::string, Drawing, std::less<>>{
        {"chevron.up.chevron.down",
         {{polyline({{0.25, 0.38}, {0.5, 0.13}, {0.75, 0.38}})},
          {polyline({{0.25, 0.62}, {0.5, 0.87}, {0.75, 0.62}})}}},
        {"chevron.down", {{polyline({{0.15, 0.32}, {0.5, 0.68}, {0.85, 0.32}})}}},
        {"chevron.up", {{polyline({{0.15, 0.68}, {0.5, 0.32}, {0.85, 0.68}})}}},
        {"chevron.right", {{polyline({{0.32, 0.15}, {0.68, 0.5}, {0.32, 0.85}})}}},
        {"chevron.left", {{polyline({{0.68, 0.15}, {0.32, 0.5}, {0.68, 0.85}})}}},
        {"star", {{star()}}},
        {"star.fill", {{star(), Ink::fill}}},
        {"magnifyingglass", {{circle({0.42, 0.42}, 0.28)}, {polyline({{0.62, 0.62}, {0.88, 0.88}})}}},
        {"xmark", {{xmark(0.2)}}},
        {"xmark.circle.fill", {{cutOut(circle({0.5, 0.5}, 0.48), xmark(0.34)), Ink::fill}}},
        {"checkmark", {{polyline({{0.15, 0.52}, {0.4, 0.78}, {0.87, 0.22}})}}},
        {"arrow.right", {{polyline({{0.1, 0.5}, {0.88, 0.5}})}, {polyline({{0.58, 0.2}, {0.88, 0.5}, {0.58, 0.8}})}}},
        {"arrow.right.to.line",
         {{polyline({{0.08, 0.5}, {0.72, 0.5}})},
          {polyline({{0.46, 0.24}, {0.72, 0.5}, {0.46, 0.76}})},
          {polyline({{0.9, 0.14}, {0.9, 0.86}})}}},
        {"square", {{[] {
             // The outline is inset by 0.12 so that half the stroke, 0.055, still fits inside the
             // unit square, whose edge is then 0.065 away.
             QPainterPath path;
             path.addRoundedRect(QRectF(0.12, 0.12, 0.76, 0.76), 0.16, 0.16);
             return path;
         }()}}},
        {"checkmark.square.fill",
         {{cutOut(
               [] {
                   // A filled shape gains no stroke width, so its box goes out to 0.08, close to
                   // where the stroke of the plain "square" ends. The two therefore look about the
                   // same size when one replaces the other.
                   QPainterPath path;
                   path.addRoundedRect(QRectF(0.08, 0.08, 0.84, 0.84), 0.18, 0.18);
                   return path;
               }(),
               polyline({{0.28, 0.52}, {0.44, 0.68}, {0.74, 0.32}})),
           Ink::fill}}},
        {"viewfinder",
         {{polyline({{0.1, 0.32}, {0.1, 0.1}, {0.32, 0.1}})},
          {polyline({{0.68, 0.1}, {0.9, 0.1}, {0.9, 0.32}})},
          {polyline({{0.9, 0.68}, {0.9, 0.9}, {0.68, 0.9}})},
          {polyline({{0.32, 0.9}, {0.1, 0.9}, {0.1, 0.68}})}}},
        {"plus", {{polyline({{0.5, 0.12}, {0.5, 0.88}})}, {polyline({{0.12, 0.5}, {0.88, 0.5}})}}},
        {"minus", {{polyline({{0.12, 0.5}, {0.88, 0.5}})}}},
        // A dropper: the bulb at the top right and the glass tube down to the tip, its lower half full.
        {"eyedropper.halffull",
         {{polyline({{0.62, 0.2}, {0.8, 0.38}})},
          {circle({0.78, 0.22}, 0.14), Ink::fill},
          {polyline({{0.68, 0.32}, {0.22, 0.78}, {0.14, 0.88}, {0.24, 0.8}, {0.7, 0.34}})},
          {polyline({{0.46, 0.54}, {0.2, 0.8}})}}},
        {"circle", {{circle({0.5, 0.5}, 0.42)}}},
        {"circle.fill", {{circle({0.5, 0.5}, 0.45), Ink::fill}}},
        // The drawing tools' toolbar.
        {"line.3.horizontal", {{lines({{0.15, 0.85}, {0.15, 0.85}, {0.15, 0.85}}, 0.28, 0.22)}}},
        {"cursorarrow",
         {{polyline({{0.28, 0.08}, {0.28, 0.82}, {0.45, 0.66}, {0.58, 0.92}, {0.68, 0.87}, {0.55, 0.62}, {0.78, 0.6},
                     {0.28, 0.08}}),
           Ink::fill}}},
        {"pencil.and.outline",
         {{polyline({{0.7, 0.1}, {0.9, 0.3}, {0.4, 0.8}, {0.18, 0.84}, {0.22, 0.62}, {0.7, 0.1}})},
          {polyline({{0.1, 0.94}, {0.9, 0.94}})}}},
        {"rectangle.fill", {{polyline({{0.08, 0.22}, {0.92, 0.22}, {0.92, 0.78}, {0.08, 0.78}, {0.08, 0.22}}), Ink::fill}}},
        {"grid", {{polyline({{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}, {0.1, 0.1}})},
                  {lines({{0.1, 0.9}, {0.1, 0.9}}, 0.37, 0.26)},
                  {[] {
                       // The columns stand at 0.37 and 0.63, the same places as the rows, which
                       // start at 0.37 with a gap of 0.26. That splits the frame from 0.1 to 0.9
                       // into thirds of about 0.27.
                       QPainterPath columns = polyline({{0.37, 0.1}, {0.37, 0.9}});
                       columns.addPath(polyline({{0.63, 0.1}, {0.63, 0.9}}));
                       return columns;
                   }()}}},
        {"squareshape.split.2x2",
         {{polyline({{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}, {0.1, 0.1}})},
          {polyline({{0.5, 0.1}, {0.5, 0.9}})},
          {polyline({{0.1, 0.5}, {0.9, 0.5}})}}},
        {"squareshape.split.2x2.dotted",
         {{polyline({{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}, {0.1, 0.1}})},
          {[] {
               QPainterPath dots;
               for (int i = 0; i < 5; ++i) {
                   dots.addEllipse(QPointF(0.5, 0.18 + i * 0.16), 0.035, 0.035);
                   dots.addEllipse(QPointF(0.18 + i * 0.16, 0.5), 0.035, 0.035);
               }
               return dots;
           }(),
           Ink::fill}}},
        {"dot.squareshape.split.2x2",
         {{polyline({{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}, {0.1, 0.1}})},
          {polyline({{0.5, 0.1}, {0.5, 0.9}})},
          {polyline({{0.1, 0.5}, {0.9, 0.5}})},
          {circle({0.5, 0.5}, 0.12), Ink::fill}}},
        {"digitalcrown.arrow.clockwise.fill",
         {{arc({0.5, 0.5}, 0.36, 120, 280)},
          {polyline({{0.72, 0.08}, {0.74, 0.22}, {0.6, 0.26}})},
          {circle({0.5, 0.5}, 0.14), Ink::fill}}},
        {"square.dashed",
         {{[] {
              QPainterPath dashes;
              for (const double at : {0.1, 0.4, 0.7}) {
                  dashes.addPath(polyline({{at, 0.1}, {at + 0.2, 0.1}}));
                  dashes.addPath(polyline({{at, 0.9}, {at + 0.2, 0.9}}));
                  dashes.addPath(polyline({{0.1, at}, {0.1, at + 0.2}}));
                  dashes.addPath(polyline({{0.9, at}, {0.9, at + 0.2}}));
              }
              return dashes;
          }()}}},
        {"line.diagonal", {{polyline({{0.15, 0.85}, {0.85, 0.15}})}}},
        {"square.on.square",
         {{polyline({{0.32, 0.08}, {0.92, 0.08}, {0.92, 0.68}, {0.32, 0.68}, {0.32, 0.08}})},
          {polyline({{0.08, 0.32}, {0.68, 0.32}, {0.68, 0.92}, {0.08, 0.92}, {0.08, 0.32}})}}},
        {"minus.square",
         {{polyline({{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}, {0.1, 0.1}})},
          {polyline({{0.3, 0.5}, {0.7, 0.5}})}}},
        {"square.on.square.intersection.dashed",
         {{polyline({{0.32, 0.08}, {0.92, 0.08}, {0.92, 0.68}, {0.32, 0.68}, {0.32, 0.08}})},
          {polyline({{0.08, 0.32}, {0.68, 0.32}, {0.68, 0.92}, {0.08, 0.92}, {0.08, 0.32}})},
          {polyline({{0.32, 0.32}, {0.68, 0.32}, {0.68, 0.68}, {0.32, 0.68}, {0.32, 0.32}}), Ink::fill}}},
        {"xmark.square",
         {{polyline({{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}, {0.1, 0.1}})}, {xmark(0.3)}}},
        {"play.fill", {{polyline({{0.22, 0.1}, {0.88, 0.5}, {0.22, 0.9}, {0.22, 0.1}}), Ink::fill}}},
        {"pause.fill",
         {{polyline({{0.2, 0.1}, {0.4, 0.1}, {0.4, 0.9}, {0.2, 0.9}, {0.2, 0.1}}), Ink::fill},
          {polyline({{0.6, 0.1}, {0.8, 0.1}, {0.8, 0.9}, {0.6, 0.9}, {0.6, 0.1}}), Ink::fill}}},
        {"info.circle",
         {{circle({0.5, 0.5}, 0.44)}, {polyline({{0.5, 0.45}, {0.5, 0.75}})}, {circle({0.5, 0.29}, 0.04), Ink::fill}}},
        {"exclamationmark.triangle.fill",
         {{cutOut(polyline({{0.5, 0.06}, {0.96, 0.9}, {0.04, 0.9}, {0.5, 0.06}}),
                  polyline({{0.5, 0.36}, {0.5, 0.6}}).united(circle({0.5, 0.76}, 0.01))),
           Ink::fill}}},
        {"text.alignleft", {{lines({{0.1, 0.9}, {0.1, 0.6}, {0.1, 0.9}, {0.1, 0.6}}, 0.2, 0.2)}}},
        {"text.aligncenter", {{lines({{0.1, 0.9}, {0.25, 0.75}, {0.1, 0.9}, {0.25, 0.75}}, 0.2, 0.2)}}},
        {"text.alignright", {{lines({{0.1, 0.9}, {0.4, 0.9}, {0.1, 0.9}, {0.4, 0.9}}, 0.2, 0.2)}}},
        {"textformat",
         {{polyline({{0.05, 0.85}, {0.3, 0.2}, {0.55, 0.85}})},
          {polyline({{0.15, 0.6}, {0.45, 0.6}})},
          {circle({0.78, 0.7}, 0.15)},
          {polyline({{0.93, 0.5}, {0.93, 0.85}})}}},
        {"square.and.arrow.up",
         {{polyline({{0.35, 0.4}, {0.2, 0.4}, {0.2, 0.92}, {0.8, 0.92}, {0.8, 0.4}, {0.65, 0.4}})},
          {polyline({{0.5, 0.62}, {0.5, 0.06}})},
          {polyline({{0.33, 0.22}, {0.5, 0.06}, {0.67, 0.22}})}}},
        {"arrow.up.right.square",
         {{polyline({{0.45, 0.12}, {0.12, 0.12}, {0.12, 0.88}, {0.88, 0.88}, {0.88, 0.55}})},
          {polyline({{0.45, 0.55}, {0.88, 0.12}})},
          {polyline({{0.6, 0.12}, {0.88, 0.12}, {0.88, 0.4}})}}},
        {"square.and.arrow.down",
         {{polyline({{0.35, 0.4}, {0.2, 0.4}, {0.2, 0.92}, {0.8, 0.92}, {0.8, 0.4}, {0.65, 0.4}})},
          {polyline({{0.5, 0.06}, {0.5, 0.66}})},
          {polyline({{0.33, 0.5}, {0.5, 0.66}, {0.67, 0.5}})}}},
        {"waveform",
         {{polyline({{0.1, 0.42}, {0.1, 0.58}})},
          {polyline({{0.26, 0.28}, {0.26, 0.72}})},
          {polyline({{0.42, 0.12}, {0.42, 0.88}})},
          {polyline({{0.58, 0.3}, {0.58, 0.7}})},
          {polyline({{0.74, 0.2}, {0.74, 0.8}})},
          {polyline({{0.9, 0.4}, {0.9, 0.6}})}}},
        {"dot.radiowaves.left.and.right",
         {{circle({0.5, 0.5}, 0.08), Ink::fill},
          {arc({0.5, 0.5}, 0.22, 135, 90)},
          {arc({0.5, 0.5}, 0.22, -45, 90)},
          {arc({0.5, 0.5}, 0.4, 140, 80)},
          {arc({0.5, 0.5}, 0.4, -40, 80)}}},
        {"doc.text",
         {{polyline({{0.2, 0.05}, {0.62, 0.05}, {0.82, 0.25}, {0.82, 0.95}, {0.2, 0.95}, {0.2, 0.05}})},
          {lines({{0.34, 0.68}, {0.34, 0.68}, {0.34, 0.56}}, 0.45, 0.16)}}},
        {"arrow.uturn.backward",
         {{[] {
              // The arc's box is centred on x 0.64 and runs from 0.35 to 0.79 down. Starting at 90
              // degrees, its top, and sweeping -180, it goes clockwise round the right side to its
              // bottom. The lines before and after share those two heights, so the turn joins them
              // without a step.
              QPainterPath path;
              path.moveTo(0.15, 0.35);
              path.lineTo(0.62, 0.35);
              path.arcTo(0.42, 0.35, 0.44, 0.44, 90, -180);
              path.lineTo(0.4, 0.79);
              return path;
          }()},
          {polyline({{0.32, 0.15}, {0.12, 0.35}, {0.32, 0.55}})}}},
        {"exclamationmark.bubble",
         {{[] {
              // The body's bottom edge is at 0.1 + 0.66 = 0.76, and the tail begins and ends on
              // that height. Moving the box means moving those two points with it.
              QPainterPath path;
              path.addRoundedRect(QRectF(0.06, 0.1, 0.88, 0.66), 0.2, 0.2);
              path.moveTo(0.3, 0.76);
              path.lineTo(0.22, 0.94);
              path.lineTo(0.46, 0.76);
              return path;
          }()},
          {polyline({{0.5, 0.24}, {0.5, 0.48}})},
          {circle({0.5, 0.62}, 0.035), Ink::fill}}},
        {"exclamationmark.bubble.fill",
         {{cutOut(
               [] {
                   QPainterPath path;
                   path.addRoundedRect(QRectF(0.04, 0.08, 0.92, 0.7), 0.22, 0.22);
                   path.moveTo(0.28, 0.76);
                   path.lineTo(0.2, 0.96);
                   path.lineTo(0.48, 0.76);
                   return path.simplified();
               }(),
               polyline({{0.5, 0.22}, {0.5, 0.46}}).united(circle({0.5, 0.61}, 0.01))),
           Ink::fill}}},
        {"doc.on.clipboard",
         {{[] {
              // The sheet's top edge is at 0.14. The filled clip that follows runs from 0.06 to
              // 0.22, so it straddles that edge and covers the outline there.
              QPainterPath path;
              path.addRoundedRect(QRectF(0.16, 0.14, 0.68, 0.8), 0.08, 0.08);
              return path;
          }()},
          {[] {
              QPainterPath path;
              path.addRoundedRect(QRectF(0.34, 0.06, 0.32, 0.16), 0.05, 0.05);
              return path;
          }(),
           Ink::fill},
          {lines({{0.3, 0.7}, {0.3, 0.7}, {0.3, 0.55}}, 0.42, 0.16)}}},
        {"arrow.down.right.and.arrow.up.left",
         {{polyline({{0.1, 0.1}, {0.42, 0.42}})},
          {polyline({{0.42, 0.2}, {0.42, 0.42}, {0.2, 0.42}})},
          {polyline({{0.9, 0.9}, {0.58, 0.58}})},
          {polyline({{0.58, 0.8}, {0.58, 0.58}, {0.8, 0.58}})}}},
        {"xmark.triangle.circle.square.fill",
         {{polyline({{0.1, 0.1}, {0.4, 0.4}})},
          {polyline({{0.4, 0.1}, {0.1, 0.4}})},
          {polyline({{0.75, 0.06}, {0.95, 0.42}, {0.55, 0.42}, {0.75, 0.06}}), Ink::fill},
          {circle({0.25, 0.75}, 0.19), Ink::fill},
          {polyline({{0.57, 0.57}, {0.93, 0.57}, {0.93, 0.93}, {0.57, 0.93}, {0.57, 0.57}}), Ink::fill}}},
        {"questionmark",
         {{[] {
              // The hook follows an ellipse centred on (0.5, 0.3), from its left side clockwise
              // over the top. The sweep of 200 degrees ends 20 degrees below the right side, near
              // (0.73, 0.37). From there the curve bends in to the stem, which stops at 0.66 and
              // leaves room for the dot at 0.86.
              QPainterPath path;
              path.moveTo(0.26, 0.32);
              path.arcTo(0.26, 0.08, 0.48, 0.44, 180, -200);
              path.quadTo(0.5, 0.46, 0.5, 0.66);
              return path;
          }()},
          {circle({0.5, 0.86}, 0.05), Ink::fill}}},
        {"waveform.slash",
         {{polyline({{0.1, 0.42}, {0.1, 0.58}})},
          {polyline({{0.26, 0.28}, {0.26, 0.72}})},
          {polyline({{0.42, 0.12}, {0.42, 0.88}})},
          {polyline({{0.58, 0.3}, {0.58, 0.7}})},
          {polyline({{0.74, 0.2}, {0.74, 0.8}})},
          {polyline({{0.9, 0.4}, {0.9, 0.6}})},
          {polyline({{0.08, 0.08}, {0.92, 0.92}})}}},
        {"text.quote",
         {{circle({0.27, 0.38}, 0.12), Ink::fill},
          {polyline({{0.37, 0.4}, {0.3, 0.66}})},
          {circle({0.67, 0.38}, 0.12), Ink::fill},
          {polyline({{0.77, 0.4}, {0.7, 0.66}})}}},
        {"arrow.triangle.2.circlepath",
         {{arc({0.5, 0.5}, 0.34, 20, 150)},
          {polyline({{0.08, 0.42}, {0.17, 0.56}, {0.3, 0.44}})},
          {arc({0.5, 0.5}, 0.34, 200, 150)},
          {polyline({{0.92, 0.58}, {0.83, 0.44}, {0.7, 0.56}})}}},
        {"arrow.trianglehead.2.counterclockwise",
         {{arc({0.5, 0.5}, 0.34, 30, 150)},
          {polyline({{0.1, 0.36}, {0.19, 0.52}, {0.32, 0.38}})},
          {arc({0.5, 0.5}, 0.34, 210, 150)},
          {polyline({{0.9, 0.64}, {0.81, 0.48}, {0.68, 0.62}})}}},
        {"square.fill.and.line.vertical.and.square.fill",
         {{[] {
              // The two blocks mirror each other about x 0.5: the left one ends at 0.38 and the
              // right one starts at 0.62, which leaves 0.12 on each side of the dividing line.
              QPainterPath path;
              path.addRoundedRect(QRectF(0.04, 0.3, 0.34, 0.4), 0.06, 0.06);
              path.addRoundedRect(QRectF(0.62, 0.3, 0.34, 0.4), 0.06, 0.06);
              return path;
          }(),
           Ink::fill},
          {polyline({{0.5, 0.14}, {0.5, 0.86}})}}},
        {"directcurrent",
         {{polyline({{0.08, 0.38}, {0.92, 0.38}})},
          {lines({{0.08, 0.28}, {0.44, 0.56}, {0.72, 0.92}}, 0.64, 0)}}},
        {"gearshape.fill",
         {{[] {
               // The gear is built as one area: a disc, eight teeth joined to it, then a hole
               // taken out. Uniting matters because the teeth overlap the disc, and under a path's
               // default odd-even rule doubled areas would come out empty.
               QPainterPath gear = circle({0.5, 0.5}, 0.33);
               for (int tooth = 0; tooth < 8; ++tooth) {
                   QPainterPath rectangle;
                   // The tooth is laid out around the origin, pointing up, from 0.46 to 0.26 away.
                   // Its inner end lies inside the disc's radius of 0.33, so no slit appears
                   // between the two.
                   rectangle.addRect(QRectF(-0.07, -0.46, 0.14, 0.2));
                   // The transform turns the tooth about the origin first and then moves it to the
                   // centre of the square. In the opposite order the teeth would swing around the
                   // square's corner.
                   gear = gear.united(QTransform().translate(0.5, 0.5).rotate(tooth * 45.0).map(rectangle));
               }
               // The hole comes last, since a tooth united afterwards could cover part of it if
               // its length or the hole's radius changed.
               return gear.subtracted(circle({0.5, 0.5}, 0.13));
           }(),
           Ink::fill}}},
        {"photo.badge.exclamationmark",
         {{polyline({{0.62, 0.16}, {0.06, 0.16}, {0.06, 0.84}, {0.94, 0.84}, {0.94, 0.5}})},
          {polyline({{0.1, 0.78}, {0.36, 0.48}, {0.56, 0.7}, {0.68, 0.58}, {0.9, 0.8}})},
          {cutOut(circle({0.82, 0.2}, 0.18), polyline({{0.82, 0.1}, {0.82, 0.22}}).united(circle({0.82, 0.3}, 0.005))),
           Ink::fill}}},
        {"clock.arrow.trianglehead.counterclockwise.rotate.90",
         {{arc({0.52, 0.5}, 0.4, 200, -300)},
          {polyline({{0.05, 0.4}, {0.14, 0.58}, {0.28, 0.44}})},
          {polyline({{0.52, 0.28}, {0.52, 0.52}, {0.68, 0.62}})}}},
        {"arrow.down.circle.fill",
         {{cutOut(circle({0.5, 0.5}, 0.48),
                  polyline({{0.5, 0.24}, {0.5, 0.74}}).united(polyline({{0.3, 0.54}, {0.5, 0.74}, {0.7, 0.54}}))),
           Ink::fill}}},
        {"cursorarrow.motionlines",
         {{polyline({{0.42, 0.1}, {0.42, 0.82}, {0.58, 0.66}, {0.7, 0.92}, {0.78, 0.88}, {0.66, 0.62}, {0.88, 0.62},
                     {0.42, 0.1}}),
           Ink::fill},
          {polyline({{0.06, 0.42}, {0.28, 0.42}})},
          {polyline({{0.12, 0.58}, {0.3, 0.58}})},
          {polyline({{0.18, 0.74}, {0.32, 0.74}})}}},
        {"arrow.down.doc",
         {{polyline({{0.2, 0.05}, {0.62, 0.05}, {0.82, 0.25}, {0.82, 0.95}, {0.2, 0.95}, {0.2, 0.05}})},
          {polyline({{0.51, 0.3}, {0.51, 0.76}})},
          {polyline({{0.35, 0.6}, {0.51, 0.76}, {0.67, 0.6}})}}},
        {"xmark.circle", {{circle({0.5, 0.5}, 0.44)}, {xmark(0.34)}}},
        {"exclamationmark.triangle",
         {{polyline({{0.5, 0.08}, {0.95, 0.88}, {0.05, 0.88}, {0.5, 0.08}})},
          {polyline({{0.5, 0.38}, {0.5, 0.6}})},
          {circle({0.5, 0.74}, 0.04), Ink::fill}}},
        {"rectangle.stack",
         {{stackedCards()}, {frontCard()}}},
        {"checkmark.rectangle.stack.fill",
         {{stackedCards()},
          {cutOut(
               frontCard(),
               polyline({{0.33, 0.63}, {0.45, 0.75}, {0.67, 0.5}})),
           Ink::fill}}},
        {"sparkles.rectangle.stack.fill",
         {{stackedCards()},
          {cutOut(
               frontCard(),
               sparkle({0.5, 0.63}, 0.13)),
           Ink::fill}}},
        {"bubble.and.pencil",
         {{[] {
              // The bubble takes the upper left, ending at 0.67 across and 0.56 down, so that the
              // pencil can lie across the lower right without touching it. The tail starts and
              // ends on the bubble's bottom edge.
              QPainterPath path;
              path.addRoundedRect(QRectF(0.05, 0.1, 0.62, 0.46), 0.16, 0.16);
              path.moveTo(0.2, 0.56);
              path.lineTo(0.14, 0.72);
              path.lineTo(0.34, 0.56);
              return path;
          }()},
          {polyline({{0.5, 0.9}, {0.56, 0.74}, {0.86, 0.44}, {0.96, 0.54}, {0.66, 0.84}, {0.5, 0.9}})}}},
        {"sparkles", {{sparkle({0.42, 0.56}, 0.4), Ink::fill}, {sparkle({0.8, 0.2}, 0.17), Ink::fill},
                      {sparkle({0.84, 0.78}, 0.12), Ink::fill}}},
        {"checkmark.circle.fill",
         {{cutOut(circle({0.5, 0.5}, 0.48), polyline({{0.3, 0.52}, {0.44, 0.66}, {0.7, 0.36}})), Ink::fill}}},
        {"questionmark.circle",
         {{circle({0.5, 0.5}, 0.44)},
          {[] {
              QPainterPath path;
              // This is exactly where the arc begins: its circle has centre (0.5, 0.38) and radius
              // 0.12, and 180 degrees is its left side. The clockwise sweep of 240 degrees ends
              // near (0.56, 0.48), and the line then leads back to the middle above the dot.
              path.moveTo(0.38, 0.38);
              path.arcTo(0.38, 0.26, 0.24, 0.24, 180, -240);
              path.lineTo(0.5, 0.58);
              return path;
          }()},
          {circle({0.5, 0.74}, 0.04), Ink::fill}}},
        {"wand.and.stars",
         {{polyline({{0.12, 0.88}, {0.62, 0.38}})},
          {sparkle({0.74, 0.26}, 0.2), Ink::fill},
          {sparkle({0.3, 0.2}, 0.12), Ink::fill},
          {sparkle({0.86, 0.66}, 0.1), Ink::fill}}},
        {"key.fill",
         {{cutOut(circle({0.3, 0.4}, 0.22), circle({0.26, 0.36}, 0.02)), Ink::fill},
          {polyline({{0.44, 0.54}, {0.86, 0.86}})},
          {polyline({{0.66, 0.7}, {0.58, 0.8}})},
          {polyline({{0.76, 0.78}, {0.68, 0.88}})}}},
        {"desktopcomputer",
         {{[] {
              // The screen's bottom edge is at 0.14 + 0.56 = 0.7, where the stand in the next
              // shape begins. The foot lies at 0.88, just below the stand's end.
              QPainterPath path;
              path.addRoundedRect(QRectF(0.08, 0.14, 0.84, 0.56), 0.06, 0.06);
              return path;
          }()},
          {polyline({{0.5, 0.7}, {0.5, 0.86}})},
          {polyline({{0.3, 0.88}, {0.7, 0.88}})}}},
        {"stop.fill",
         {{[] {
              QPainterPath path;
              path.addRoundedRect(QRectF(0.16, 0.16, 0.68, 0.68), 0.1, 0.1);
              return path;
          }(),
           Ink::fill}}},
        {"ellipsis.circle",
         {{circle({0.5, 0.5}, 0.44)},
          {circle({0.3, 0.5}, 0.05), Ink::fill},
          {circle({0.5, 0.5}, 0.05), Ink::fill},
          {circle({0.7, 0.5}, 0.05), Ink::fill}}},
        {"arrow.down.circle",
         {{circle({0.5, 0.5}, 0.44)}, {polyline({{0.5, 0.26}, {0.5, 0.72}})}, {polyline({{0.32, 0.54}, {0.5, 0.72}, {0.68, 0.54}})}}},
        {"internaldrive",
         {{[] {
              // The light in the next shape is at y 0.51, which is the middle of this case: 0.3
              // plus half of 0.42.
              QPainterPath path;
              path.addRoundedRect(QRectF(0.06, 0.3, 0.88, 0.42), 0.08, 0.08);
              return path;
          }()},
          {circle({0.76, 0.51}, 0.04), Ink::fill}}},
        {"memorychip",
         {{[] {
              QPainterPath path;
              // The chip's body runs from 0.22 to 0.78 both ways. The pins listed below end on
              // those two edges, three above and three below, so a change to this box has to be
              // carried over to all six.
              path.addRoundedRect(QRectF(0.22, 0.22, 0.56, 0.56), 0.06, 0.06);
              return path;
          }()},
          {[] {
              QPainterPath path;
              path.addRect(QRectF(0.38, 0.38, 0.24, 0.24));
              return path;
          }(),
           Ink::fill},
          {polyline({{0.34, 0.06}, {0.34, 0.22}})},
          {polyline({{0.5, 0.06}, {0.5, 0.22}})},
          {polyline({{0.66, 0.06}, {0.66, 0.22}})},
          {polyline({{0.34, 0.78}, {0.34, 0.94}})},
          {polyline({{0.5, 0.78}, {0.5, 0.94}})},
          {polyline({{0.66, 0.78}, {0.66, 0.94}})}}},
        {"trash",
         {{polyline({{0.12, 0.24}, {0.88, 0.24}})},
          {polyline({{0.38, 0.24}, {0.4, 0.1}, {0.6, 0.1}, {0.62, 0.24}})},
          {polyline({{0.2, 0.24}, {0.26, 0.92}, {0.74, 0.92}, {0.8, 0.24}})}}},
        {"shippingbox.fill",
         {{cutOut(polyline({{0.5, 0.06}, {0.92, 0.28}, {0.92, 0.74}, {0.5, 0.96}, {0.08, 0.74}, {0.08, 0.28}, {0.5, 0.06}}),
                  polyline({{0.08, 0.28}, {0.5, 0.5}, {0.92, 0.28}}).united(polyline({{0.5, 0.5}, {0.5, 0.96}}))),
           Ink::fill}}},
        {"lock.fill",
         {{[] {
              // The shackle goes up the left leg, over a half circle and down the right leg. The
              // arc's box puts its left and right sides at x 0.3 and 0.7 and its middle at y 0.32,
              // where the first leg ends, so the pieces meet without a kink.
              QPainterPath shackle;
              shackle.moveTo(0.3, 0.48);
              shackle.lineTo(0.3, 0.32);
              shackle.arcTo(QRectF(0.3, 0.12, 0.4, 0.4), 180, -180);
              // The legs end at 0.48, slightly below the body's top at 0.46, so the filled body
              // covers their round ends.
              shackle.lineTo(0.7, 0.48);
              return shackle;
          }()},
          {[] {
              QPainterPath path;
              path.addRoundedRect(QRectF(0.18, 0.46, 0.64, 0.46), 0.08, 0.08);
              return path;
          }(),
           Ink::fill}}},
        {"translate",
         {{[] {
              // The card with the first letter fills the upper left up to 0.58. The second
              // letter's strokes start at x 0.62 or lie lower down, so the two glyphs stay apart
              // without any cutting.
              QPainterPath path;
              path.addRoundedRect(QRectF(0.04, 0.06, 0.54, 0.54), 0.1, 0.1);
              return path;
          }()},
          {polyline({{0.18, 0.46}, {0.31, 0.18}, {0.44, 0.46}})},
          {polyline({{0.23, 0.36}, {0.39, 0.36}})},
          {polyline({{0.62, 0.5}, {0.96, 0.5}})},
          {polyline({{0.79, 0.42}, {0.79, 0.5}})},
          {polyline({{0.68, 0.5}, {0.76, 0.7}, {0.92, 0.88}})},
          {polyline({{0.9, 0.5}, {0.82, 0.7}, {0.64, 0.88}})}}},
        {"exclamationmark.bubble.fill",
         {{[] {
              QPainterPath bubble;
              bubble.addRoundedRect(QRectF(0.06, 0.1, 0.88, 0.66), 0.2, 0.2);
              bubble.moveTo(0.3, 0.7);
              bubble.lineTo(0.22, 0.94);
              bubble.lineTo(0.5, 0.7);
              bubble.closeSubpath();
              QPainterPath mark;
              mark.addRoundedRect(QRectF(0.45, 0.2, 0.1, 0.3), 0.05, 0.05);
              mark.addEllipse(QPointF(0.5, 0.61), 0.055, 0.055);
              return bubble.subtracted(mark);
          }(),
           Ink::fill}}},
        {"desktopcomputer.and.macbook",
         {{[] {
              // The large screen ends at 0.66 across and 0.56 down, with its stand at x 0.35, its
              // middle. The small screen starts at (0.56, 0.5), so the two outlines cross at that
              // corner; both are stroked, and neither hides the other.
              QPainterPath path;
              path.addRoundedRect(QRectF(0.04, 0.12, 0.62, 0.44), 0.05, 0.05);
              return path;
          }()},
          {polyline({{0.35, 0.56}, {0.35, 0.7}})},
          {polyline({{0.2, 0.72}, {0.44, 0.72}})},
          {[] {
              QPainterPath path;
              path.addRoundedRect(QRectF(0.56, 0.5, 0.34, 0.26), 0.04, 0.04);
              return path;
          }()},
          {polyline({{0.5, 0.86}, {0.96, 0.86}})}}},
        {"apple.logo",
         {{[] {
              QPainterPath fruit;
              // The body is an ellipse from 0.14 to 0.86 across. The circle taken from it is
              // centred beyond the right edge at 0.9 and reaches in to 0.74. The leaf ends at
              // 0.26, just above the body's top at 0.28, so it stays a separate piece.
              fruit.addEllipse(QRectF(0.14, 0.28, 0.72, 0.66));
              QPainterPath bite;
              bite.addEllipse(QPointF(0.9, 0.56), 0.16, 0.16);
              QPainterPath leaf;
              leaf.moveTo(0.5, 0.26);
              leaf.quadTo(0.5, 0.04, 0.7, 0.04);
              leaf.quadTo(0.7, 0.24, 0.5, 0.26);
              return fruit.subtracted(bite).united(leaf);
          }(),
           Ink::fill}}},
        {"return",
         {{polyline({{0.86, 0.16}, {0.86, 0.62}, {0.18, 0.62}})}, {polyline({{0.36, 0.44}, {0.16, 0.62}, {0.36, 0.8}})}}},
        {"arrow.trianglehead.2.counterclockwise",
         {{arc({0.5, 0.5}, 0.36, 20, 150)},
          {arc({0.5, 0.5}, 0.36, 200, 150)},
          {[] {
              QPainterPath head;
              head.moveTo(0.08, 0.5);
              head.lineTo(0.26, 0.5);
              head.lineTo(0.14, 0.34);
              head.closeSubpath();
              head.moveTo(0.92, 0.5);
              head.lineTo(0.74, 0.5);
              head.lineTo(0.86, 0.66);
              head.closeSubpath();
              return head;
          }(),
           Ink::fill}}},
        // The AI providers' marks: single-colour template art of our own.
        {"logo-anthropic",
         {{polyline({{0.12, 0.9}, {0.42, 0.1}, {0.58, 0.1}, {0.88, 0.9}, {0.7, 0.9}, {0.5, 0.34}, {0.3, 0.9}, {0.12, 0.9}}),
           Ink::fill}}},
        {"logo-openai",
         {{[] {
              // Six circles of radius 0.17 sit 0.24 from the centre. Neighbours are also 0.24
              // apart, less than two radii, so they overlap and have to be united to fill evenly.
              // None comes nearer to the centre than 0.07, which leaves a small opening in the
              // middle.
              QPainterPath petals;
              for (int petal = 0; petal < 6; ++petal) {
                  const double angle = petal * std::numbers::pi / 3;
                  petals = petals.united(circle({0.5 + 0.24 * std::cos(angle), 0.5 + 0.24 * std::sin(angle)}, 0.17));
              }
              return petals;
          }(),
           Ink::fill}}},
        {"arrow.counterclockwise",
         {{[] {
              QPainterPath path;
              // The box gives a circle of radius 0.36 about the centre. The stroke starts at 150
              // degrees, near (0.19, 0.32), where the arrowhead in the next shape has its corner.
              // Running 300 degrees clockwise from there leaves a gap of 60 degrees on the left.
              path.arcMoveTo(0.14, 0.14, 0.72, 0.72, 150);
              path.arcTo(0.14, 0.14, 0.72, 0.72, 150, -300);
              return path;
          }()},
          {polyline({{0.1, 0.22}, {0.19, 0.34}, {0.33, 0.27}})}}},
        {"eye",
         {{[] {
              // Both lids run between the corners at x 0.06 and 0.94. A quadratic curve reaches
              // only halfway to its control point, so the control heights of 0.08 and 0.92 give
              // lids at 0.29 and 0.71. The pupil, from 0.37 to 0.63, stays clear of them.
              QPainterPath lids;
              lids.moveTo(0.06, 0.5);
              lids.quadTo(0.5, 0.08, 0.94, 0.5);
              lids.quadTo(0.5, 0.92, 0.06, 0.5);
              return lids;
          }()},
          {circle({0.5, 0.5}, 0.13), Ink::fill}}},
        // Three stacked layers seen at an angle, struck through: "no layers".
        {"square.3.layers.3d.slash",
         {{polyline({{0.5, 0.14}, {0.9, 0.34}, {0.5, 0.54}, {0.1, 0.34}, {0.5, 0.14}})},
          {polyline({{0.1, 0.5}, {0.5, 0.7}, {0.9, 0.5}})},
          {polyline({{0.1, 0.66}, {0.5, 0.86}, {0.9, 0.66}})},
          {polyline({{0.1, 0.08}, {0.9, 0.92}})}}},
        // A filled picture frame with a sun and a mountain cut out of it.
        {"photo.fill",
         {{[] {
              QPainterPath frame;
              frame.addRoundedRect(QRectF(0.04, 0.16, 0.92, 0.68), 0.1, 0.1);
              // The marks are closed areas and are subtracted as they are, without the widening
              // that cutOut gives to strokes. The mountain's line therefore repeats its first
              // point, and the sun ends at 0.46, above the peak beside it.
              QPainterPath marks = circle({0.3, 0.38}, 0.08);
              marks.addPath(polyline({{0.14, 0.74}, {0.4, 0.5}, {0.56, 0.62}, {0.7, 0.46}, {0.86, 0.74}, {0.14, 0.74}}));
              return frame.subtracted(marks);
          }(),
           Ink::fill}}},
        {"rectangle.split.2x1",
         {{polyline({{0.08, 0.22}, {0.92, 0.22}, {0.92, 0.78}, {0.08, 0.78}, {0.08, 0.22}})},
          {polyline({{0.5, 0.22}, {0.5, 0.78}})}}},
        {"sidebar.left",
         {{polyline({{0.08, 0.22}, {0.92, 0.22}, {0.92, 0.78}, {0.08, 0.78}, {0.08, 0.22}})},
          {polyline({{0.36, 0.22}, {0.36, 0.78}})},
          {lines({{0.16, 0.28}, {0.16, 0.28}, {0.16, 0.28}}, 0.34, 0.1)}}},
        {"sidebar.right",
         {{polyline({{0.08, 0.22}, {0.92, 0.22}, {0.92, 0.78}, {0.08, 0.78}, {0.08, 0.22}})},
          {polyline({{0.64, 0.22}, {0.64, 0.78}})},
          {lines({{0.72, 0.84}, {0.72, 0.84}, {0.72, 0.84}}, 0.34, 0.1)}}},
        {"arrow.clockwise",
         {{arc({0.5, 0.54}, 0.34, 60, 300)}, {polyline({{0.6, 0.12}, {0.74, 0.25}, {0.58, 0.34}}), Ink::fill}}},
        {"arrow.up.circle.fill",
         {{cutOut(circle({0.5, 0.5}, 0.48),
                  polyline({{0.5, 0.76}, {0.5, 0.26}}).united(polyline({{0.3, 0.46}, {0.5, 0.26}, {0.7, 0.46}}))),
           Ink::fill}}},
        {"person.fill",
         {{circle({0.5, 0.3}, 0.2), Ink::fill},
          {[] {
              // The shoulders are one curve between the bottom corners, closed by a straight base.
              // With both control points at 0.6 the curve tops out at about 0.69, so it leaves a
              // gap below the head, which ends at 0.5.
              QPainterPath body;
              body.moveTo(0.12, 0.94);
              body.cubicTo(0.12, 0.6, 0.88, 0.6, 0.88, 0.94);
              body.closeSubpath();
              return body;
          }(),
           Ink::fill}}},
        {"camera.filters",
         {{circle({0.36, 0.38}, 0.26)}, {circle({0.64, 0.38}, 0.26)}, {circle({0.5, 0.64}, 0.26)}}},
        {"rectangle.2.swap",
         {{polyline({{0.08, 0.12}, {0.52, 0.12}, {0.52, 0.44}, {0.08, 0.44}, {0.08, 0.12}})},
          {polyline({{0.48, 0.56}, {0.92, 0.56}, {0.92, 0.88}, {0.48, 0.88}, {0.48, 0.56}})},
          {polyline({{0.66, 0.14}, {0.8, 0.14}, {0.8, 0.4}})},
          {polyline({{0.34, 0.86}, {0.2, 0.86}, {0.2, 0.6}})}}},
        {"rectangle.grid.2x2",
         {{polyline({{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}, {0.1, 0.1}})},
          {polyline({{0.5, 0.1}, {0.5, 0.9}})},
          {polyline({{0.1, 0.5}, {0.9, 0.5}})}}},
        {"paintbrush.fill",
         {{polyline({{0.9, 0.08}, {0.96, 0.14}, {0.56, 0.62}, {0.44, 0.5}, {0.9, 0.08}}), Ink::fill},
          {[] {
              // The tip starts with an edge parallel to the handle's lower end and slightly off
              // it, which leaves a thin gap between the two filled shapes. Two curves then run out
              // to the point at (0.06, 0.9) and back to the start.
              QPainterPath tip;
              tip.moveTo(0.4, 0.55);
              tip.lineTo(0.51, 0.66);
              tip.cubicTo(0.48, 0.84, 0.3, 0.94, 0.06, 0.9);
              tip.cubicTo(0.16, 0.8, 0.18, 0.6, 0.4, 0.55);
              return tip;
          }(),
           Ink::fill}}},
        {"circle.dashed",
         {{[] {
              QPainterPath dashes;
              // Eight arcs start at 10, 55, 100 degrees and so on. Each spans 25 degrees, leaving
              // gaps of 20. At radius 0.4 such a gap is about 0.14 long, a little more than the
              // 0.11 that the round caps take up, so longer arcs or more of them would soon run
              // together.
              for (int i = 0; i < 8; ++i) dashes.addPath(arc({0.5, 0.5}, 0.4, i * 45.0 + 10, 25));
              return dashes;
          }()}}},
        {"square.dotted",
         {{[] {
              QPainterPath dots;
              for (int i = 0; i < 5; ++i) {
                  const double t = 0.14 + i * 0.18;
                  for (const QPointF& dot : {QPointF(t, 0.14), QPointF(t, 0.86), QPointF(0.14, t), QPointF(0.86, t)}) {
                      dots.addEllipse(dot, 0.045, 0.045);
                  }
              }
              return dots;
          }(),
          Ink::fill}}},
        {"chevron.left.forwardslash.chevron.right",
         {{polyline({{0.3, 0.28}, {0.08, 0.5}, {0.3, 0.72}})},
          {polyline({{0.7, 0.28}, {0.92, 0.5}, {0.7, 0.72}})},
          {polyline({{0.58, 0.2}, {0.42, 0.8}})}}},
        {"slider.horizontal.3",
         {{lines({{0.08, 0.92}, {0.08, 0.92}, {0.08, 0.92}}, 0.22, 0.28)},
          {circle({0.32, 0.22}, 0.08), Ink::fill},
          {circle({0.68, 0.5}, 0.08), Ink::fill},
          {circle({0.45, 0.78}, 0.08), Ink::fill}}},
        {"hand.point.up.left",
         {{[] {
              // The outline goes round the hand from the left side of the raised finger, which is
              // 0.12 wide, from x 0.3 to 0.42. The last curve rounds the fingertip and returns to
              // the first point, so the stroke closes.
              QPainterPath hand;
              hand.moveTo(0.3, 0.1);
              hand.lineTo(0.3, 0.55);
              hand.lineTo(0.2, 0.48);
              hand.quadTo(0.1, 0.48, 0.14, 0.6);
              hand.lineTo(0.36, 0.9);
              hand.lineTo(0.78, 0.9);
              hand.lineTo(0.84, 0.55);
              hand.quadTo(0.84, 0.44, 0.72, 0.44);
              hand.lineTo(0.42, 0.44);
              hand.lineTo(0.42, 0.1);
              hand.quadTo(0.36, 0.02, 0.3, 0.1);
              return hand;
          }()}}},
        // The template forms' wells, fields and parameter kinds.
        {"photo.badge.plus",
         {{polyline({{0.62, 0.16}, {0.06, 0.16}, {0.06, 0.84}, {0.94, 0.84}, {0.94, 0.5}})},
          {polyline({{0.1, 0.78}, {0.36, 0.48}, {0.56, 0.7}, {0.68, 0.58}, {0.9, 0.8}})},
          {cutOut(circle({0.82, 0.2}, 0.18), polyline({{0.82, 0.11}, {0.82, 0.29}}).united(polyline({{0.73, 0.2}, {0.91, 0.2}}))),
           Ink::fill}}},
        {"doc.badge.plus",
         {{polyline({{0.5, 0.05}, {0.16, 0.05}, {0.16, 0.95}, {0.78, 0.95}, {0.78, 0.5}})},
          {cutOut(circle({0.76, 0.22}, 0.2), polyline({{0.76, 0.12}, {0.76, 0.32}}).united(polyline({{0.66, 0.22}, {0.86, 0.22}}))),
           Ink::fill}}},
        {"tag.fill",
         {{cutOut(polyline({{0.08, 0.1}, {0.5, 0.1}, {0.92, 0.52}, {0.52, 0.92}, {0.08, 0.5}, {0.08, 0.1}}),
                  circle({0.28, 0.3}, 0.02)),
           Ink::fill}}},
        {"person.circle.fill",
         {{[] {
              QPainterPath body;
              // The bust is left open because subtracting treats it as closed along its base at
              // 0.82. Its curve tops out at 0.64 and the head ends at 0.53, so a band of the disc
              // remains between the two holes.
              body.moveTo(0.2, 0.82);
              body.cubicTo(0.24, 0.58, 0.76, 0.58, 0.8, 0.82);
              return circle({0.5, 0.5}, 0.48).subtracted(circle({0.5, 0.38}, 0.15)).subtracted(body);
          }(),
           Ink::fill}}},
        {"arrow.right", {{polyline({{0.1, 0.5}, {0.88, 0.5}})}, {polyline({{0.58, 0.2}, {0.88, 0.5}, {0.58, 0.8}})}}},
        {"paintpalette",
         {{[] {
              QPainterPath palette;
              // Four curves run from the top centre down the left side, round the lower end, in
              // along the notch and back up the right side to the start. The three dots that
              // follow are painted inside this outline and have to stay within it if it is
              // reshaped.
              palette.moveTo(0.5, 0.06);
              palette.cubicTo(0.04, 0.06, 0.0, 0.7, 0.36, 0.9);
              palette.cubicTo(0.5, 0.98, 0.56, 0.8, 0.52, 0.72);
              palette.cubicTo(0.48, 0.62, 0.62, 0.56, 0.74, 0.62);
              palette.cubicTo(0.98, 0.72, 1.0, 0.06, 0.5, 0.06);
              return palette;
          }()},
          {circle({0.3, 0.42}, 0.07), Ink::fill},
          {circle({0.44, 0.24}, 0.07), Ink::fill},
          {circle({0.66, 0.3}, 0.07), Ink::fill}}},
        {"checkmark.circle", {{circle({0.5, 0.5}, 0.44)}, {polyline({{0.3, 0.52}, {0.44, 0.66}, {0.7, 0.36}})}}},
        {"chevron.down.square",
         {{[] {
              QPainterPath square;
              // Inset by only 0.08, this outline is larger than the plain "square". Half the
              // stroke still fits, as 0.08 less 0.055 leaves 0.025 to the edge.
              square.addRoundedRect(QRectF(0.08, 0.08, 0.84, 0.84), 0.18, 0.18);
              return square;
          }()},
          {polyline({{0.3, 0.42}, {0.5, 0.62}, {0.7, 0.42}})}}},
        {"dot.arrowtriangles.up.right.down.left.circle",
         {{circle({0.5, 0.5}, 0.44)},
          {circle({0.5, 0.5}, 0.06), Ink::fill},
          {polyline({{0.5, 0.14}, {0.58, 0.26}, {0.42, 0.26}, {0.5, 0.14}}), Ink::fill},
          {polyline({{0.86, 0.5}, {0.74, 0.58}, {0.74, 0.42}, {0.86, 0.5}}), Ink::fill},
          {polyline({{0.5, 0.86}, {0.58, 0.74}, {0.42, 0.74}, {0.5, 0.86}}), Ink::fill},
          {polyline({{0.14, 0.5}, {0.26, 0.58}, {0.26, 0.42}, {0.14, 0.5}}), Ink::fill}}},
        {"percent",
         {{polyline({{0.82, 0.12}, {0.18, 0.88}})}, {circle({0.26, 0.26}, 0.12)}, {circle({0.74, 0.74}, 0.12)}}},
    };
    return *table;
}

}  // namespace

bool has(std::string_view name) {
    // Looks in the same table as paint, so a true answer means that paint will draw something in
    // any box that is not empty. The name has to match exactly, including case.
    return drawings().count(name) > 0;
}

QIcon icon(std::string_view name, const QColor& color, double pointSize) {
    // Drawn at twice the size, so it stays sharp on dense screens; an unknown symbol gives a blank
    // image of the same size.
    constexpr double kScale = 2;
    // Adds one point of margin on each side. For a point size of 16 the pixmap is (16 + 2) * 2 =
    // 36 pixels wide and the symbol gets the 32 pixels from 2 to 34, so the icon measures 18
    // points in all.
    const int side = int(std::ceil((pointSize + 2) * kScale));
    QPixmap pixmap(side, side);
    // A new QPixmap holds undefined pixels, so it has to be cleared before anything is drawn over
    // it.
    pixmap.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is changed and handed to the icon.
        QPainter painter(&pixmap);
        paint(painter, name, QRectF(kScale, kScale, side - 2 * kScale, side - 2 * kScale), color);
    }
    // Set after the painting on purpose of the arithmetic above: the box is given in raw pixels,
    // and a painter opened on a pixmap with ratio 2 would take it as points and draw at twice the
    // size.
    pixmap.setDevicePixelRatio(kScale);
    return QIcon(pixmap);
}

void paint(QPainter& painter, std::string_view name, const QRectF& box, const QColor& color) {
    const auto found = drawings().find(name);
    // Returns before the painter is touched, so an unknown name or an empty box leaves no trace.
    // It also keeps the side above zero for the division in the pen width.
    if (found == drawings().end() || box.isEmpty()) {
        return;
    }
    // The symbol keeps its square shape and is centred in the box: a box of 40 by 20 gives a side
    // of 20 with 10 free on the left and on the right.
    const double side = std::min(box.width(), box.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The move comes before the scaling so that it is measured in the caller's units; after the
    // scaling it would be multiplied by the side.
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    // From here on one unit is the whole side, so the pen width is a share of it. For a side of 20
    // that is 2.2 / 20 = 0.11. For a side of 10 the floor applies and gives 1.2 / 10 = 0.12, which
    // is still 1.2 of the caller's units. The floor takes over just below a side of 11.
    painter.scale(side, side);
    // Strokes thicken a little with size, as the symbol set's do, but stay visible when tiny.
    QPen pen(color, std::max(1.2, side * 0.11) / side, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Shapes are painted one after another in the same colour, so where two of them overlap, a
    // translucent colour comes out denser.
    for (const Shape& shape : found->second) {
        if (shape.ink == Ink::fill) {
            // Both pen and brush are set for each shape, because a drawing can mix the two inks
            // and the previous shape's settings would otherwise carry over.
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
        } else {
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
        }
        painter.drawPath(shape.path);
    }
    // Undoes the transform, pen, brush and antialiasing set above, so callers can go on painting
    // in their own coordinates.
    painter.restore();
}

}  // namespace vantrel::Symbols

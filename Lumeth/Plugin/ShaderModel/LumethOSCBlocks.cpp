/*
 * Turns two kinds of input into fixed-size on-screen control records: comment lines that spell a
 * block out, and scalar records that merely name a handle kind. The reader walks the source line
 * by line with at most one block open. The maker takes the reader's result, leaves out names that
 * are already bound, and composes the expression text for the rest. Both append zeroed records, so
 * a field that nothing sets stays empty or 0. Neither reports an error; input beyond a limit is
 * dropped silently.
 */
#include "Lumeth/Plugin/ShaderModel/LumethOSCBlocks.hpp"

#include "Lumeth/Plugin/ShaderModel/LumethTextSupport.hpp"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace vantrel {

namespace {

// The match is exact and case-sensitive, so "True" or "on" gives false.
bool isTrueWord(std::u16string_view value) {
    return value == u"true" || value == u"yes" || value == u"1";
}

// A repeated known key is copied again into the same field. An unlisted key becomes a local in
// written order, so a repeated local name takes a second slot, and locals past the cap are
// dropped.
void setField(LumethOSCBlock& block, std::u16string_view key, std::u16string_view value) {
    if (key == u"primitive") {
        LumethCopyField(block.primitive, value);
    } else if (key == u"binds") {
        LumethCopyField(block.binds, value);
    } else if (key == u"style") {
        LumethCopyField(block.style, value);
    } else if (key == u"cursor") {
        LumethCopyField(block.cursor, value);
    } else if (key == u"axes") {
        LumethCopyField(block.axes, value);
    } else if (key == u"toPos" || key == u"toRect" || key == u"toR") {
        // The three spellings share one field, so when a block holds several of them the last one
        // counts.
        LumethCopyField(block.toExpr, value);
    } else if (key == u"fromPos" || key == u"fromRect" || key == u"fromR") {
        LumethCopyField(block.fromExpr, value);
    } else if (key == u"center") {
        LumethCopyField(block.center, value);
    } else if (key == u"angleOffset") {
        LumethCopyField(block.angleOffset, value);
    } else if (key == u"linked") {
        block.linked = isTrueWord(value) ? 1 : 0;
    } else if (key == u"skipsnapping") {
        block.skipSnapping = isTrueWord(value) ? 1 : 0;
    } else if (key == u"body") {
        // Any value but the exact word "none" gives 0, which also undoes an earlier "body = none".
        block.bodyNone = value == u"none" ? 1 : 0;
    } else if (block.localCount < kLumethMaxOSCLocals) {
        // Name and expression share one index, so the count may rise only after both are stored.
        LumethCopyField(block.localNames[block.localCount], key);
        LumethCopyField(block.localExprs[block.localCount], value);
        ++block.localCount;
    }
}

// The reference points into the vector and goes stale when the vector next grows, so callers must
// finish with it, or take a new one, before appending again.
LumethOSCBlock& appendBlock(std::vector<LumethOSCBlock>& blocks) {
    LumethOSCBlock& block = blocks.emplace_back();
    std::memset(&block, 0, sizeof block);
    return block;
}

// "%g" keeps six significant digits and drops trailing zeros: 0.5 gives "0.5", 1.0 gives "1"
// without a decimal point, and 1000000 gives "1e+06".
std::string formatG(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

}  // namespace

std::vector<LumethOSCBlock> LumethReadWrittenOSCBlocks(std::u16string_view source) {
    std::vector<LumethOSCBlock> blocks;
    if (source.find(u"@osc") == std::u16string_view::npos) {
        return blocks;
    }
    // Points at the last element of "blocks", or is null between blocks. Growing the vector may
    // move its elements, but that happens only at an "@osc" line, which sets the pointer afresh.
    LumethOSCBlock* open = nullptr;
    for (std::u16string_view rawLine : LumethSplitLines(source)) {
        const std::u16string_view line = LumethTrimBlanks(rawLine);
        // A block is an unbroken run of "//" lines: code or a blank line ends it even without a
        // closing brace.
        if (line.substr(0, 2) != u"//") {
            open = nullptr;
            continue;
        }
        const std::u16string_view content = LumethTrimBlanks(line.substr(2));
        if (content.substr(0, 4) == u"@osc") {
            // Stopping the whole scan matters: "open" may still point at the last kept block, and
            // skipping just this line would let the surplus block's fields land in it.
            if (static_cast<int>(blocks.size()) >= kLumethMaxWrittenOSCBlocks) {
                break;
            }
            // The name is the rest of the line without its opening braces: "// @osc Knob {" gives
            // "Knob". The block before needs no closing brace, since "open" simply moves on.
            std::u16string name(content.substr(4));
            std::erase(name, u'{');
            open = &appendBlock(blocks);
            LumethCopyField(open->name, LumethTrimBlanks(name));
            continue;
        }
        if (open == nullptr) {
            continue;
        }
        // A bare "//" closes the block just as "}" does; later key lines are then ignored until
        // the next "@osc".
        if (content.empty() || content == u"}") {
            open = nullptr;
            continue;
        }
        // Splitting at the first equals sign lets the value hold more of them: "a = b == c" gives
        // key "a" and value "b == c".
        const std::size_t equals = content.find(u'=');
        if (equals == std::u16string_view::npos) {
            // The one flag that works without a value. Other lines without an equals sign are
            // passed over and leave the block open.
            if (content == u"skipsnapping") {
                open->skipSnapping = 1;
            }
            continue;
        }
        setField(*open, LumethTrimBlanks(content.substr(0, equals)), LumethTrimBlanks(content.substr(equals + 1)));
    }
    return blocks;
}

// Each record passes through three steps: the filter on kind, name and written binds, the choice
// of a shape, and the writing of that shape's text. The names of made blocks do not join the
// written set, so two records with the same name give two blocks.
std::vector<LumethOSCBlock> LumethMakeOSCBlocks(const std::vector<LumethScalarProp>& scalars,
                                                const std::vector<LumethOSCBlock>& written) {
    // A written block without "binds" holds nothing back. The transparent comparator lets the set
    // be searched with a string_view directly.
    std::set<std::string, std::less<>> writtenBinds;
    for (const auto& block : written) {
        if (!LumethFieldText(block.binds).empty()) {
            writtenBinds.emplace(LumethFieldText(block.binds));
        }
    }
    std::vector<LumethOSCBlock> made;
    for (const auto& record : scalars) {
        if (static_cast<int>(made.size()) >= kLumethMaxMadeOSCBlocks) {
            break;
        }
        const std::string_view kind = LumethFieldText(record.oscKind);
        const std::string_view name = LumethFieldText(record.name);
        if (kind.empty() || name.empty() || writtenBinds.contains(name)) {
            continue;
        }
        enum class Shape { none, position, point, rotate, ring, box } shape = Shape::none;
        // A point record accepts just these three kinds; "ring" or "box" on it yields no block.
        if (record.isPoint) {
            shape = kind == "position" ? Shape::position
                    : kind == "point"  ? Shape::point
                    : kind == "rotate" ? Shape::rotate
                                       : Shape::none;
        } else if (kind == "rotate") {
            shape = Shape::rotate;
        } else if (!(record.isBool || record.isChoice || record.isRandom || record.isAngle)) {
            // Ring and box need a numeric range to map onto the handle, so bool, choice, random
            // and angle records are kept out, while "rotate" above accepts any record that is not
            // a point.
            shape = kind == "ring" ? Shape::ring : kind == "box" ? Shape::box : Shape::none;
        }
        // Has to come before the append, or an empty block would stay in the result.
        if (shape == Shape::none) {
            continue;
        }

        LumethOSCBlock& block = appendBlock(made);
        LumethCopyField(block.name, name);
        LumethCopyField(block.binds, name);
        if (!LumethFieldText(record.oscStyle).empty()) {
            LumethCopyField(block.style, LumethFieldText(record.oscStyle));
        }
        block.skipSnapping = record.skipSnapping;
        // Link text takes precedence and goes in verbatim as the centre expression. Otherwise the
        // stored centre is spelled out, for example "vec2(0.5, 0.5)".
        const std::string center = !LumethFieldText(record.link).empty()
                                       ? std::string(LumethFieldText(record.link))
                                       : "vec2(" + formatG(record.centerX) + ", " + formatG(record.centerY) + ")";
        const std::string nameText(name);

        switch (shape) {
            case Shape::position:
                LumethCopyField(block.primitive, std::string_view("position"));
                break;
            case Shape::point:
                LumethCopyField(block.primitive, std::string_view("point"));
                LumethCopyField(block.toExpr, name);
                LumethCopyField(block.fromExpr, std::string_view("pos"));
                break;
            case Shape::rotate: {
                LumethCopyField(block.primitive, std::string_view("rotate"));
                std::string axes;
                // Stored axes "xz" become "x z", with capitals lowered.
                for (char letter : LumethFieldText(record.axes)) {
                    if (!axes.empty()) {
                        axes += ' ';
                    }
                    axes += static_cast<char>(letter >= 'A' && letter <= 'Z' ? letter - 'A' + 'a' : letter);
                }
                LumethCopyField(block.axes, std::string_view(axes));
                LumethCopyField(block.center, std::string_view(center));
                break;
            }
            case Shape::ring:
            case Shape::box: {
                // One handle has one range, so a multi control lends the bounds of its first
                // component to all of them.
                double low = record.isMulti ? record.compMin[0] : record.min;
                double high = record.isMulti ? record.compMax[0] : record.max;
                // Percent bounds are stored as percentages but the expressions work in fractions:
                // 0 to 200 becomes 0 to 2.
                if (record.isPercent) {
                    low /= 100;
                    high /= 100;
                }
                double span = high - low;
                // Equal bounds would put a division by zero into the expression text, so the span
                // becomes 1.
                if (span <= 0) {
                    span = 1;
                }
                // Both directions use these same two strings. For "size" from 2 to 10, the value
                // goes to the handle as "ringExtent((size - 2) / 8)" and comes back as "2 +
                // ringNorm(r) * 8"; changing one side alone would make the value jump on a drag.
                const std::string lo = formatG(low);
                const std::string spanText = formatG(span);
                const std::string ringTo = "ringExtent((" + nameText + " - " + lo + ") / " + spanText + ")";
                block.linked = record.lockAspect;
                LumethCopyField(block.center, std::string_view(center));
                if (shape == Shape::ring) {
                    LumethCopyField(block.primitive, std::string_view("ring"));
                    LumethCopyField(block.toExpr, std::string_view(ringTo));
                    LumethCopyField(block.fromExpr, std::string_view(lo + " + ringNorm(r) * " + spanText));
                    break;
                }
                LumethCopyField(block.primitive, std::string_view("box"));
                block.bodyNone = 1;
                const std::string_view anchor = LumethFieldText(record.anchor);
                // Each local uses just those listed before it, so keep the order. At aspect 2,
                // "ext" scales "h" by (0.5, 1) and "d" scales the measured distance by (2, 1),
                // which cancels it.
                std::vector<std::pair<std::string, std::string>> locals = {
                    {"c", center},
                    {"h", ringTo},
                    {"ext", "h * vec2(min(1.0, 1.0 / aspect), min(1.0, aspect))"},
                    {"d", "max(c - rect.min, rect.max - c) * vec2(max(1.0, aspect), max(1.0, 1.0 / aspect))"},
                };
                if (!anchor.empty()) {
                    // Maps an anchor from 0..1 to -1..1, so 0.5 gives 0 and leaves the box
                    // centred. An anchor of 1 moves the centre back by a full "ext", which puts
                    // the box's maximum edge on "c".
                    locals.emplace_back("af", "clamp((" + std::string(anchor) + " - vec2(0.5)) * 2.0, -1.0, 1.0)");
                    locals.emplace_back("bc", "c - ext * af");
                }
                for (const auto& [localName, expression] : locals) {
                    LumethCopyField(block.localNames[block.localCount], std::string_view(localName));
                    LumethCopyField(block.localExprs[block.localCount], std::string_view(expression));
                    ++block.localCount;
                }
                LumethCopyField(block.toExpr,
                                std::string_view(anchor.empty() ? "rect(c - ext, c + ext)" : "rect(bc - ext, bc + ext)"));
                // An off-centre anchor makes the farther edge lie (1 + abs(af)) extents from "c":
                // at an anchor of 1 that is two extents, and dividing by 2 gives one extent again.
                const std::string d = anchor.empty() ? "d" : "(d / (1.0 + abs(af)))";
                // A multi control with several fields keeps a result per axis; any other control
                // needs one number and takes the larger axis.
                const std::string from = record.isMulti && record.fieldCount != 1
                                             ? lo + " + ringNorm(" + d + ") * " + spanText
                                             : lo + " + ringNorm(max(" + d + ".x, " + d + ".y)) * " + spanText;
                LumethCopyField(block.fromExpr, std::string_view(from));
                break;
            }
            case Shape::none:
                break;
        }
    }
    return made;
}

}  // namespace vantrel

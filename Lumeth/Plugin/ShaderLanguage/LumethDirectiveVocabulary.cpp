/*
 * Supplies the tables behind the shader editor's completion lists and the word sets the directive
 * tidy checks against. Each table is built from items made of a name, a signature, an insert and a
 * help sentence, then given a colour. The tables and sets live in function-local statics filled on
 * first use, while the value list for a single key is put together on each call. The kind tokens
 * are derived from the kind table, so a directive added there is recognised by the tidy too; the
 * value keywords are a separate handwritten set that has to be kept in step with the lists.
 */
#include "Lumeth/Plugin/ShaderLanguage/LumethDirectiveVocabulary.hpp"

#include "Lumeth/Plugin/ShaderLanguage/LumethLocalization.hpp"

#include <algorithm>
#include <cctype>

namespace vantrel {

// An omitted signature or insert falls back to the name, so a plain word is shown and typed as
// itself; an empty view that is passed explicitly stays empty. The help sentence is itself the key
// handed to LumethLocalized, so rewording one in the tables below changes the key that is looked
// up. Each field is copied into its own string, so the caller's views need to live only for the
// call. No `color` is set here; LumethTintItems adds it.
LumethCompletionItem LumethMakeCompletionItem(std::string_view name, std::optional<std::string_view> signature,
                                              std::string_view helpKey, std::optional<std::string_view> insert) {
    LumethCompletionItem item;
    item["name"] = std::string(name);
    item["signature"] = std::string(signature.value_or(name));
    item["insert"] = std::string(insert.value_or(name));
    item["desc"] = helpKey.empty() ? std::string() : LumethLocalized(helpKey);
    return item;
}

// The insert stops after the opening bracket, so typing goes on with the first argument: `sin` is
// listed as `sin(x)` and inserts `sin(`. The name stays bare, since that is what the typed text is
// matched against.
LumethCompletionItem LumethMakeFunctionItem(std::string_view name, std::string_view signature, std::string_view helpKey) {
    const std::string insert = std::string(name) + "(";
    return LumethMakeCompletionItem(name, signature, helpKey, std::string_view(insert));
}

// Works on a copy, so a shared table can be passed in without changing it, and replaces a colour
// already set. One call gives one colour to the whole list, which is why the tables with mixed
// colours are built in parts and joined.
LumethCompletionItems LumethTintItems(const LumethCompletionItems& items, std::string_view color) {
    LumethCompletionItems tinted = items;
    for (auto& item : tinted) {
        item["color"] = std::string(color);
    }
    return tinted;
}

// Copies whatever fields the item has, so a field added by a builder reaches the JSON without a
// change here. Starting from an explicit object matters for an item with no fields: it becomes
// `{}`, where a default-constructed value would be `null`.
nlohmann::json LumethCompletionItemJSON(const LumethCompletionItem& item) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, value] : item) {
        object[key] = value;
    }
    return object;
}

namespace {

// One table line, holding pointers to string literals, so it owns nothing and is cheap to copy.
// `name` and `help` must not be null because both are turned into string views, which need a real
// pointer; an empty literal is the way to say there is no help.
struct Row {
    const char* name;
    const char* signature;  // nullptr: the name
    const char* insert;     // nullptr: the name
    const char* help;
};

// Turns the null pointers of a row into empty optionals before a view is made, because building a
// string view from a null pointer is undefined. The order of the rows is kept. Colour belongs to
// the call and not to the row, so rows that need another colour go into a second call.
LumethCompletionItems makeRows(const std::vector<Row>& rows, std::string_view color) {
    LumethCompletionItems items;
    items.reserve(rows.size());
    for (const Row& row : rows) {
        items.push_back(LumethMakeCompletionItem(
            row.name, row.signature ? std::optional<std::string_view>(row.signature) : std::nullopt, row.help,
            row.insert ? std::optional<std::string_view>(row.insert) : std::nullopt));
    }
    return LumethTintItems(items, color);
}

// `into` and `items` must be different lists: inserting a vector's own range into itself is
// undefined, as growth can invalidate the source.
void append(LumethCompletionItems& into, const LumethCompletionItems& items) {
    into.insert(into.end(), items.begin(), items.end());
}

}  // namespace

// The names keep their `#` or `@`, because LumethDirectiveKindTokens takes them from here and
// LumethIsDirectiveLine compares a comment's whole first word with them. The insert leads into
// what comes next: a trailing blank before arguments, an opened quote as in `#frames offsets="`,
// or just the name for directives such as `#speed`. A row added here needs no second entry for the
// tidy to accept its kind, though new bare words used with it do need one in
// LumethDirectiveValueKeywords.
const LumethCompletionItems& LumethDirectiveKinds() {
    // Built on the first call and kept for the rest of the program, with concurrent first callers
    // waiting for the one initialisation, so the returned reference can be held and read from
    // several threads. The help text is localized at that moment and does not follow a later
    // change of language.
    static const LumethCompletionItems items = makeRows(
        {
            {"#float", nullptr, "#float ", "A number slider. min= and max= set the range."},
            {"#percent", nullptr, "#percent ", "A 0-100% slider, delivered as 0..1."},
            {"#int", nullptr, "#int ", "A whole-number slider."},
            {"#bool", nullptr, "#bool ", "An on/off checkbox."},
            {"#choice", nullptr, "#choice ", "A pick-one menu, delivering the chosen index."},
            {"#angle", nullptr, "#angle ", "A rotation dial in degrees, delivered as radians."},
            {"#color", nullptr, "#color ", "A colour picker or palette, delivered as rgba."},
            {"#gradient", nullptr, "#gradient ", "A colour ramp you sample by position, from 0 to 1."},
            {"#multi", nullptr, "#multi ", "2-4 numbers in one control, like a size or offset."},
            {"#random", nullptr, "#random ", "A random-seed field with a dice button."},
            {"#point", nullptr, "#point ", "A draggable point in the frame, delivering its position."},
            {"#audio", nullptr, "#audio ",
             "Reacts to sound, binding a clip's frequency spectrum and optional waveform."},
            {"#progress", nullptr, "#progress ",
             "Optional: hands the user a reshapeable 0-100% sweep lane. A transition already gets the sweep from "
             "the built-in iProgress."},
            {"#color-surface", nullptr, "#color-surface ",
             "Adds the Grading panel: scopes for this effect, plus handles for any control it gives a colour role "
             "to. Declare it twice - ring=hue and ring=light - to stack both circles."},
            {"#template", nullptr, "#template ",
             "Required template type: generator, filter, layout, transition, or color-transform."},
            {"#motionblur", nullptr, "#motionblur ", "Who renders motion blur: accumulate, native, or off."},
            {"#frames", nullptr, "#frames offsets=\"",
             "Also deliver the clip at other frames, for trails and other effects that read across time."},
            {"#easing", nullptr, "#easing default=\"",
             "Which curve a transition's Easing menu starts on: linear, ease-in, ease-out, ease-in-out, elastic, or "
             "bounce."},
            {"#speed", nullptr, nullptr, "Adds a Speed control that scales the shader's time."},
            {"#seed", nullptr, nullptr, "Adds a Seed control that offsets where the shader's time starts."},
            {"#grain", nullptr, nullptr, "Adds Grain and Grain Size controls, overlaid on the result."},
            {"#alpha", nullptr, nullptr,
             "Take control of transparency, to mask part of the frame so a lower clip shows through."},
            {"#slots", nullptr, "#slots name=\"",
             "Start a group of controls the user can add and remove copies of, like a list of colours. Name it, cap "
             "it with max=, and write {n} wherever a control inside says which copy it is."},
            {"#slots-end", nullptr, nullptr, "End the repeatable group opened by #slots."},
            {"@osc", nullptr, "@osc ", "A draggable on-screen handle for a value."},
        },
        kLumethColorKind);
    return items;
}

// Two groups in one list: keys that take a value, then words that stand alone. A key's name has no
// `=`, while its insert runs up to the point where the value starts: `min=`, `surface="` or
// `maxvalues={`. The signature shows the closed form, such as `maxvalues={}`, so only the insert
// leaves the bracket open. The list is not split by directive, so keys meant for one of them, like
// `offsets` for `#frames`, say so in their help.
const LumethCompletionItems& LumethDirectiveAttributeKeys() {
    // The hex escapes in the `units` help take as many hex digits as follow them, so the character
    // after each must not be a digit or a letter from a to f; a backslash and a comma end them
    // here.
    static const LumethCompletionItems items = [] {
        LumethCompletionItems all = makeRows(
            {
                {"label", "label=", "label=", "The name shown in the inspector."},
                {"min", "min=", "min=", "Lowest allowed value."},
                {"max", "max=", "max=", "Highest allowed value."},
                {"maxby", "maxby=", "maxby=", "Make this control's upper bound follow another control."},
                {"maxvalues", "maxvalues={}", "maxvalues={", "Upper bounds indexed by the control named in maxby=."},
                {"visibleby", "visibleby=", "visibleby=",
                 "Show this control only for selected values of another control."},
                {"visiblevalues", "visiblevalues={}", "visiblevalues={",
                 "Controller values for which this control is visible."},
                {"optionsby", "optionsby=", "optionsby=", "Map a colour array to a multiple-choice control's options."},
                {"default", "default=", "default=", "Starting value."},
                {"name", "name=\"\"", "name=\"",
                 "#slots: what one copy of the group is called, e.g. name=\"Colour\". It heads every instance and keys "
                 "its lanes, so two groups can't share one."},
                {"space", "space=", "space=",
                 "The colour space this shader's maths works in, so the Grading panel measures it correctly."},
                {"surface", "surface=\"\"", "surface=\"",
                 "Bind this control to the Color panel's puck. Cartesian: \"y:+30\", \"x:-4 y:+12\". Polar, for a "
                 "wheel: \"r:+35\" follows the puck's distance from the centre, \"a:+180\" follows its bearing. The "
                 "number is the move at full deflection, in this control's own units, and the rim reaches its min / "
                 "max. With two rings declared, start the value with the ring this control belongs to: \"hue x:+31 "
                 "y:+17\", \"light y:+1.5\"."},
                {"puck", "puck={\"\", \"\"}", "puck={\"",
                 "Which handle in the Color panel drives this control, e.g. puck={\"Shadows\", \"moon\"}. Controls "
                 "sharing a name share a handle, so one circle can carry a whole three-way. Omit it and every mapping "
                 "drives the single puck."},
                {"track", "track=", "track=",
                 "Pin this control's puck to a circle at that fraction of the radius, e.g. track=0.75, so it can only "
                 "be rotated. For a handle whose controls are all angular - picking a hue - distance means nothing, "
                 "and a track says so instead of leaving it to be discovered."},
                {"pick", "pick=", "pick=",
                 "Feed this control from the Color panel's eyedropper: pick=hue, pick=saturation, pick=luma, "
                 "pick=luma-linear or pick=color. Sampling the picture writes that property of the sampled colour "
                 "here - the hue in this control's own convention, saturation and luma as 0..1 or as percent when the "
                 "declared max says so, and the colour itself into a #color swatch. pick=luma is the brightness the "
                 "scope shows, display-coded. pick=luma-linear is the same weights on linear light, for a value the "
                 "shader consumes as light such as a contrast pivot. Independent of surface=: a control can take the "
                 "eyedropper without being on the puck."},
                {"preview", "preview=", "preview=",
                 "Hand this control to the inspector as SESSION STATE: no inspector row, no keyframes, nothing saved. "
                 "preview=selection marks a #bool as the switch that shows this shader's selection (the matte) "
                 "instead of the graded result - it appears on the preview, beside Before and Split. "
                 "preview=active-key marks a #choice that says WHICH key the matte is about (option 0 = all, n = the "
                 "nth instance); the panel feeds it the handle you last touched, so you never set it. Everywhere the "
                 "panel is not driving them, including Final Cut's viewer, they read your default= - so declare them "
                 "off. First one declared wins."},
                {"ring", "ring=", "ring=",
                 "#color-surface: what the circle's outline paints - plain, light or hue. It doubles as the scope, so "
                 "pick the one your axes are about. A shader may declare one hue surface and one light surface, and "
                 "no more."},
                {"xaxis", "xaxis=\"\"", "xaxis=\"",
                 "#color-surface: the two ends of the puck's horizontal axis, e.g. xaxis=\"Cool,Warm\". Drawn either "
                 "side of the circle."},
                {"yaxis", "yaxis=\"\"", "yaxis=\"",
                 "#color-surface: the two ends of the puck's vertical axis, e.g. yaxis=\"Darker,Brighter\". Negative "
                 "end first, as with xaxis."},
                {"osc", "osc=", "osc=", "Add an on-screen control: point, position, ring, box or rotate."},
                {"fields", "fields={}", "fields={", "Names for each number of a #multi control."},
                {"units", "units={}", "units={",
                 "How the value reads. % and px also change the value: % divides by 100, px scales with the media. "
                 "Any other word (stops, \xC2\xB0, dB/oct) just labels the field. One per field on a #multi, or "
                 "units=\"px\" on a single control."},
                {"center", "center=", "center=", "Where a ring or box sits in the frame, 0 to 1."},
                {"anchor", "anchor=", "anchor=",
                 "Box OSC: grow FROM this #point instead of symmetrically about the centre - a corner anchor keeps "
                 "that corner put and grows the opposite one."},
                {"link", "link=", "link=",
                 "Pin a ring / box centre to a #point control (`link=uCenter`), or to a computed centre with the "
                 "quoted form (`link=\"uPosition + uAnchor - vec2(0.5)\"`)."},
                {"axis", "axis=", "axis=", "Which axes a rotate control spins: x, y, z."},
                {"group", "group=", "group=\"",
                 "Which inspector group the control goes in. Either group=\"Name\" or group={\"Name\", \"sf.symbol\"} "
                 "to pick the group's icon too."},
                {"size", "size=", "size=", "#grain: the grain's cell size, in pixels."},
                {"offsets", "offsets=\"\"", "offsets=\"",
                 "#frames: which frames to deliver, signed and relative to this one, like \"-2,-1,+1\"."},
                {"waveform", "waveform=", "waveform=", "#audio: expose this many signed time-domain samples."},
                {"wavewindow", "wavewindow=", "wavewindow=", "#audio: seconds covered by the generated waveform samples."},
            },
            kLumethColorKey);
        // These words carry no `=`, so LumethIsDirectiveLine accepts them only because each is
        // also in LumethDirectiveValueKeywords. A word added here alone would be offered by the
        // editor, yet a directive using it would no longer be tidied.
        append(all, makeRows(
                        {
                            {"skipsnapping", nullptr, nullptr, "Opt a point/position handle out of the default Ctrl-held snap."},
                            {"multiple", nullptr, nullptr,
                             "Make a dropdown #choice a multi-select checklist that delivers a bitmask."},
                            {"dot", nullptr, nullptr, "osc= glyph: a filled dot. The default."},
                            {"square", nullptr, nullptr, "osc= glyph: a filled square."},
                            {"hollow", nullptr, nullptr, "osc= glyph: a small hollow ring."},
                            {"arc", nullptr, nullptr, "osc= glyph: an arc handle, like a position control."},
                            {"accumulate", nullptr, nullptr,
                             "#motionblur: the default. The plugin re-renders your shader across the shutter and "
                             "averages it. Exact for any motion, including rotation. Single-pass only."},
                            {"native", nullptr, nullptr,
                             "#motionblur: your shader blurs itself - a feedback trail or its own loop. Required for "
                             "multi-pass. You get iMotionBlur (0-1 shutter) + iMotionBlurSamples."},
                            {"off", nullptr, nullptr, "#motionblur: no blur, and the Motion Blur control is cleared."},
                            {"on", nullptr, nullptr,
                             "#motionblur: start ENABLED when this shader is applied (the user can still turn it off)."},
                        },
                        kLumethColorWord));
        return all;
    }();
    return items;
}

// The three modes appear again among the bare words of LumethDirectiveAttributeKeys, with a
// `#motionblur:` prefix in the help because that list mixes several directives, and once more in
// LumethDirectiveValueKeywords. A new mode has to go into all three. `on` is not listed here: its
// help in the attribute list describes a starting state and not a way of rendering.
const LumethCompletionItems& LumethMotionBlurModes() {
    static const LumethCompletionItems items = makeRows(
        {
            {"accumulate", nullptr, nullptr,
             "The default. The plugin re-renders your shader across the shutter and averages it. Exact for any "
             "motion, including rotation. Single-pass shaders only."},
            {"native", nullptr, nullptr,
             "Your shader blurs itself - a feedback trail, or its own sampling loop. Required for multi-pass shaders. "
             "You get iMotionBlur (0-1 shutter) and iMotionBlurSamples."},
            {"off", nullptr, nullptr, "No motion blur, and the control is cleared."},
        },
        kLumethColorWord);
    return items;
}

// Each type is also a value keyword, which is what lets the tidy recognise the line: in `#template
// filter`, `#template` is found among the kinds and `filter` among the words, so the line counts
// as a directive. A type missing from that set would make the same line look like prose.
const LumethCompletionItems& LumethTemplateTypes() {
    static const LumethCompletionItems items = makeRows(
        {
            {"generator", nullptr, nullptr, "Draws its own image. Audio-reactive generators still use this type."},
            {"filter", nullptr, nullptr, "Processes the source clip on iChannel0."},
            {"layout", nullptr, nullptr, "Places or masks its source, normally with #alpha."},
            {"transition", nullptr, nullptr,
             "Receives outgoing and incoming clips and adds Transition / In / Out coverage."},
            {"color-transform", nullptr, nullptr,
             "Converts a camera or display encoding into a practical output space."},
        },
        kLumethColorWord);
    return items;
}

// Signature and insert have blanks around the `=`, matching the `key = value` layout
// LumethTidyDirectives writes for block fields, while attributes on a directive line have none.
// Some names are in mixed case, such as `toPos`; LumethValueEnumForKey lower-cases the key before
// it looks for fixed values.
const LumethCompletionItems& LumethOSCFieldKeys() {
    static const LumethCompletionItems items = [] {
        LumethCompletionItems all = makeRows(
            {
                {"primitive", "primitive =", "primitive = ", "The control kind: point, position, ring, box or rotate."},
                {"binds", "binds =", "binds = ", "The value this control edits."},
                {"style", "style =", "style = ", "Point look: hollow, square, dot or arc."},
                {"cursor", "cursor =", "cursor = ", "The cursor shown over the control."},
                {"toPos", "toPos =", "toPos = ", "Where the handle sits, worked out from the value."},
                {"fromPos", "fromPos =", "fromPos = ", "Turns a drag back into a value. Optional, guessed if omitted."},
                {"toR", "toR =", "toR = ", "A ring's radius from the value, in min-side fractions."},
                {"fromR", "fromR =", "fromR = ", "Turns a dragged radius r back into a value."},
                {"toRect", "toRect =", "toRect = ", "A box's rectangle from the value."},
                {"fromRect", "fromRect =", "fromRect = ", "Turns the dragged rect back into a value."},
                {"center", "center =", "center = ", "Where a ring or rotate sits. A point value follows it live."},
                {"axes", "axes =", "axes = ", "The axes a rotate control spins: x, y, z."},
                {"angleOffset", "angleOffset =", "angleOffset = ",
                 "Degrees added to a rotate control's drawn angle only, so rings sit in phase with a preset the shader "
                 "adds."},
                {"linked", "linked =", "linked = ", "true keeps a two-field ring or box in proportion. Shift inverts it."},
                {"body", "body =", "body = ", "none makes a box's interior inert (no body-move)."},
            },
            kLumethColorKey);
        // `skipsnapping` is a flag with no value, so it takes the word colour and inserts just its
        // name. That needs a second makeRows call, and appending leaves it last.
        append(all, makeRows({{"skipsnapping", nullptr, nullptr,
                               "Opt a point/position handle out of the default Ctrl-held snap."}},
                             kLumethColorWord));
        return all;
    }();
    return items;
}

// Values come first and functions after them. The same name may appear twice: `rect` is both the
// dragged rectangle, inserted as `rect`, and the constructor, inserted as `rect(`. Code that looks
// items up must not treat the name as unique here.
const LumethCompletionItems& LumethOSCExprBuiltins() {
    static const LumethCompletionItems items = [] {
        LumethCompletionItems all = makeRows(
            {
                {"mouse", nullptr, nullptr, "The drag position, 0 to 1 across the frame."},
                {"pos", nullptr, nullptr, "The drag position, same as mouse."},
                {"tr", nullptr, nullptr, "The top-right corner."},
                {"tl", nullptr, nullptr, "The top-left corner."},
                {"bl", nullptr, nullptr, "The bottom-left corner."},
                {"br", nullptr, nullptr, "The bottom-right corner."},
                {"center", nullptr, nullptr, "The centre of the frame."},
                {"aspect", nullptr, nullptr, "Frame width over height. Multiply x by this to correct for shape."},
                {"size", nullptr, nullptr, "The frame size."},
                {"part", nullptr, nullptr, "The sub-part being dragged."},
                {"r", nullptr, nullptr, "The dragged radius in fromR, in min-side fractions."},
                {"rect", nullptr, nullptr, "The dragged rectangle in fromRect. Read .min, .max, .width, .height."},
                {"pi", nullptr, nullptr, "3.14159, half a turn in radians."},
            },
            kLumethColorOther);
        // Made with LumethMakeFunctionItem and not as rows, because a Row with no insert falls
        // back to the bare name and would lose the opening bracket. The items are still colourless
        // at this point; the tint comes when they are appended.
        const LumethCompletionItems functions = {
            LumethMakeFunctionItem("vec2", "vec2(x, y)", "Make a point from an x and a y."),
            LumethMakeFunctionItem("rect", "rect(min, max)", "Make a rectangle from two corner points."),
            LumethMakeFunctionItem("ringExtent", "ringExtent(norm)", "The ring size for a 0 to 1 value, on the shared curve."),
            LumethMakeFunctionItem("ringNorm", "ringNorm(r)", "Turns a ring size back into a 0 to 1 value."),
            LumethMakeFunctionItem("length", "length(v)", "The length of a vector."),
            LumethMakeFunctionItem("normalize", "normalize(v)", "A vector scaled to length 1."),
            LumethMakeFunctionItem("distance", "distance(a, b)", "The distance between two points."),
            LumethMakeFunctionItem("dot", "dot(a, b)", "The dot product of two vectors."),
            LumethMakeFunctionItem("mix", "mix(a, b, t)", "Blend from a to b as t runs 0 to 1."),
            LumethMakeFunctionItem("clamp", "clamp(x, lo, hi)", "Keep a value within a low and high bound."),
            LumethMakeFunctionItem("min", "min(a, b)", "The smaller of two values."),
            LumethMakeFunctionItem("max", "max(a, b)", "The larger of two values."),
            LumethMakeFunctionItem("pow", "pow(a, b)", "a to the power b."),
            LumethMakeFunctionItem("sqrt", "sqrt(x)", "Square root."),
            LumethMakeFunctionItem("sin", "sin(x)", "Sine, angle in radians."),
            LumethMakeFunctionItem("cos", "cos(x)", "Cosine, angle in radians."),
        };
        append(all, LumethTintItems(functions, kLumethColorFunction));
        return all;
    }();
    return items;
}

// Meant for the second string of `group={"Name", "..."}`, once its opening quote is typed. Each
// insert ends with the closing quote, so choosing `moon` writes `moon"` and leaves the brace to
// the user. The items have no help, so their `desc` is empty and no localization lookup is made.
const LumethCompletionItems& LumethGroupSymbols() {
    static const LumethCompletionItems items = [] {
        static constexpr const char* names[] = {
            "wind", "tornado", "hare", "tortoise", "timer", "clock", "metronome", "speedometer", "arrow.clockwise",
            "arrow.triangle.2.circlepath", "figure.walk.motion", "gauge", "sparkles", "sun.max", "bolt", "flame",
            "lightbulb", "moon", "star", "rays", "light.max", "sun.dust", "circle", "square", "triangle", "hexagon",
            "diamond", "capsule", "oval", "rectangle", "seal", "pentagon", "octagon", "circle.grid.3x3",
            "square.grid.3x3", "circle.hexagongrid", "point.3.connected.trianglepath.dotted", "grid", "squareshape",
            "paintpalette", "paintbrush", "eyedropper", "drop", "drop.fill", "camera.filters", "swatchpalette",
            "circle.lefthalf.filled", "waveform", "waveform.path", "speaker.wave.2", "music.note", "dial.low",
            "dial.high", "water.waves", "cloud.fog", "snowflake", "leaf", "mountain.2", "globe", "aqi.medium",
            "sparkle", "move.3d", "rotate.3d", "scale.3d", "crop", "aspectratio",
            "arrow.up.left.and.arrow.down.right", "perspective", "skew", "camera.aperture", "circle.dashed",
            "camera.metering.spot", "scribble", "textformat", "number", "gearshape", "wand.and.stars",
            "wand.and.rays", "slider.horizontal.3", "switch.2", "function", "chevron.left.forwardslash.chevron.right",
            "cube", "square.stack.3d.up",
        };
        LumethCompletionItems all;
        for (const char* name : names) {
            const std::string insert = std::string(name) + "\"";
            all.push_back(LumethMakeCompletionItem(name, std::nullopt, "", std::string_view(insert)));
        }
        return LumethTintItems(all, kLumethColorOther);
    }();
    return items;
}

// Four blocks in a fixed order, told apart by colour: functions, the two pixel parameters, the `i`
// inputs, and types with keywords. The order counts because filtering keeps it, so for a shared
// prefix the earlier block comes first: `f` gives `floor`, `fract` and `fwidth` ahead of
// `fragColor`, `fragCoord`, `float` and `for`.
const LumethCompletionItems& LumethGLSLIdents() {
    static const LumethCompletionItems items = [] {
        // The entry point is made without LumethMakeFunctionItem, since that would append a
        // bracket; with no insert given, the bare name is what gets inserted. It sits in this list
        // to share the function colour.
        LumethCompletionItems functions = {
            LumethMakeCompletionItem("mainImage", "mainImage(out fragColor, in fragCoord)",
                                     "The entry point. Write the pixel colour to fragColor.", std::nullopt),
        };
        // Has no insert field, unlike Row: LumethMakeFunctionItem derives the insert from the
        // name, so a row cannot end up without its opening bracket.
        struct Function {
            const char* name;
            const char* signature;
            const char* help;
        };
        // Some rows, such as `mix`, `clamp` and `length`, repeat entries of LumethOSCExprBuiltins
        // with the same help sentence, which makes them share one localization key. Rewording such
        // a sentence has to be done in both places, or the two lists ask for different keys. The
        // lists are otherwise separate: `smoothstep` is offered for GLSL but not for `@osc`
        // expressions.
        static constexpr Function rows[] = {
            {"mix", "mix(a, b, t)", "Blend from a to b as t runs 0 to 1."},
            {"clamp", "clamp(x, lo, hi)", "Keep a value within a low and high bound."},
            {"smoothstep", "smoothstep(edge0, edge1, x)", "A smooth 0 to 1 ramp as x runs from edge0 to edge1."},
            {"step", "step(edge, x)", "0 below the edge, 1 from it on."},
            {"length", "length(v)", "The length of a vector."},
            {"distance", "distance(a, b)", "The distance between two points."},
            {"dot", "dot(a, b)", "The dot product of two vectors."},
            {"cross", "cross(a, b)", "The cross product of two 3D vectors."},
            {"normalize", "normalize(v)", "A vector scaled to length 1."},
            {"texture", "texture(img, uv)", "Read a pixel from an image at uv, 0 to 1."},
            {"textureLod", "textureLod(img, uv, lod)", "Read a pixel at a chosen blur level."},
            {"sin", "sin(x)", "Sine, angle in radians."},
            {"cos", "cos(x)", "Cosine, angle in radians."},
            {"tan", "tan(x)", "Tangent, angle in radians."},
            {"asin", "asin(x)", "Arc sine, in radians."},
            {"acos", "acos(x)", "Arc cosine, in radians."},
            {"atan", "atan(y, x)", "The angle of a direction, in radians."},
            {"pow", "pow(a, b)", "a to the power b."},
            {"exp", "exp(x)", "e to the power x."},
            {"log", "log(x)", "Natural logarithm."},
            {"exp2", "exp2(x)", "2 to the power x."},
            {"log2", "log2(x)", "Base-2 logarithm."},
            {"sqrt", "sqrt(x)", "Square root."},
            {"inversesqrt", "inversesqrt(x)", "One over the square root."},
            {"abs", "abs(x)", "The value without its sign."},
            {"sign", "sign(x)", "-1, 0 or 1 by the sign of x."},
            {"floor", "floor(x)", "Round down."},
            {"ceil", "ceil(x)", "Round up."},
            {"fract", "fract(x)", "The part after the decimal point."},
            {"mod", "mod(a, b)", "The remainder of a divided by b."},
            {"min", "min(a, b)", "The smaller of two values."},
            {"max", "max(a, b)", "The larger of two values."},
            {"radians", "radians(deg)", "Degrees to radians."},
            {"degrees", "degrees(rad)", "Radians to degrees."},
            {"reflect", "reflect(dir, normal)", "A direction mirrored about a surface normal."},
            {"refract", "refract(dir, normal, eta)", "A direction bent through a surface."},
            {"fwidth", "fwidth(x)", "How fast x changes across one pixel."},
            {"dFdx", "dFdx(x)", "How x changes to the next pixel across."},
            {"dFdy", "dFdy(x)", "How x changes to the next pixel down."},
            {"decodeToLinear", "decodeToLinear(c)",
             "sRGB colour to linear light. What iChannel0 needs before any grading maths."},
            {"encodeFromLinear", "encodeFromLinear(c)", "Linear light back to sRGB colour, for the output."},
            {"linearToOklab", "linearToOklab(c)",
             "Linear colour to Oklab, where lightness, chroma and hue move independently."},
            {"oklabToLinear", "oklabToLinear(lab)",
             "Oklab back to linear colour, pulling chroma in when the colour is outside the gamut."},
            {"oklabToLinearRaw", "oklabToLinearRaw(lab)",
             "Oklab back to linear colour with no gamut fit. Prefer oklabToLinear."},
            {"balanceGain", "balanceGain(redCyan, greenMagenta)",
             "Colour balance as linear channel gains, red against cyan and green against magenta."},
        };
        for (const auto& row : rows) {
            functions.push_back(LumethMakeFunctionItem(row.name, row.signature, row.help));
        }
        // Tinted before the other blocks are joined, so that `mainImage` and the rows above get
        // the function colour and the later blocks keep their own.
        LumethCompletionItems all = LumethTintItems(functions, kLumethColorFunction);
        append(all, makeRows({{"fragColor", nullptr, nullptr, "The output colour for this pixel, rgba."},
                              {"fragCoord", nullptr, nullptr, "This pixel's position, in pixels."}},
                             kLumethColorOther));
        // Plain names apart from `iNeighborAt` and `iNeighborOffset`, which take an index: their
        // rows spell out a signature and an insert ending in `(`, which makeRows does not add.
        // They keep the input colour and not the function colour.
        append(all,
               makeRows(
                   {
                       {"iResolution", nullptr, nullptr, "The frame size in pixels, xy."},
                       {"iChannel0", nullptr, nullptr, "The source clip image. Sample it to read the footage."},
                       {"iChannel1", nullptr, nullptr, "A second input image, e.g. a transition's incoming clip."},
                       {"iChannel2", nullptr, nullptr, "An extra input image."},
                       {"iChannel3", nullptr, nullptr, "Another extra input image."},
                       {"iNeighborAt", "iNeighborAt(i, uv)", "iNeighborAt(",
                        "The source clip at the i-th frame offset declared by #frames, sampled at uv."},
                       {"iNeighborCount", nullptr, nullptr, "How many frames #frames declared."},
                       {"iNeighborOffset", "iNeighborOffset(i)", "iNeighborOffset(",
                        "The i-th #frames offset, in whole frames."},
                       {"iNeighbor0", nullptr, nullptr, "The clip at the first #frames offset. Prefer iNeighborAt."},
                       {"iNeighbor1", nullptr, nullptr, "The clip at the second #frames offset. Prefer iNeighborAt."},
                       {"iTime", nullptr, nullptr, "Time in seconds since the clip started."},
                       {"iTimeDelta", nullptr, nullptr, "Seconds since the previous frame."},
                       {"iFrame", nullptr, nullptr, "The frame number."},
                       {"iFrameRate", nullptr, nullptr, "Frames per second."},
                       {"iMouse", nullptr, nullptr, "Pointer position and clicks, xy is the position."},
                       {"iDate", nullptr, nullptr, "Year, month, day and seconds of the day."},
                       {"iChannelResolution", nullptr, nullptr, "The size of each input image in pixels."},
                       {"iChannelTime", nullptr, nullptr, "The playback time of each input, in seconds."},
                       {"iSampleRate", nullptr, nullptr, "The audio sample rate."},
                   },
                   kLumethColorKey));
        // The insert adds what the grammar wants next: `if`, `for` and `while` open their bracket,
        // while `uniform`, `const`, `return`, `else` and `struct` add a blank. Types and `discard`
        // insert the bare word, as a type can be followed by a name or, used as a constructor, by
        // a bracket as in `vec3(`.
        append(all, makeRows(
                        {
                            {"float", nullptr, nullptr, "A number with a fraction."},
                            {"int", nullptr, nullptr, "A whole number."},
                            {"bool", nullptr, nullptr, "True or false."},
                            {"void", nullptr, nullptr, "No value; for functions that return nothing."},
                            {"vec2", nullptr, nullptr, "Two numbers, like a position."},
                            {"vec3", nullptr, nullptr, "Three numbers, like an rgb colour."},
                            {"vec4", nullptr, nullptr, "Four numbers, like an rgba colour."},
                            {"mat2", nullptr, nullptr, "A 2 by 2 matrix, like a 2D rotation."},
                            {"mat3", nullptr, nullptr, "A 3 by 3 matrix."},
                            {"mat4", nullptr, nullptr, "A 4 by 4 matrix."},
                            {"sampler2D", nullptr, nullptr, "An image to read pixels from."},
                            {"uniform", nullptr, "uniform ", "Declares an input value, usually from a // # directive."},
                            {"const", nullptr, "const ", "A value that never changes."},
                            {"return", nullptr, "return ", "Leave the function, with a value."},
                            {"if", nullptr, "if (", "Run a block only when a condition is true."},
                            {"else", nullptr, "else ", "What runs when the condition is false."},
                            {"for", nullptr, "for (", "Repeat a block a number of times."},
                            {"while", nullptr, "while (", "Repeat a block while a condition holds."},
                            {"struct", nullptr, "struct ", "A record of named values."},
                            {"discard", nullptr, nullptr, "Drop this pixel entirely."},
                        },
                        kLumethColorWord));
        return all;
    }();
    return items;
}

// Derived from LumethDirectiveKinds, so the completion list and the tidy cannot disagree on which
// kinds exist. Lookups are exact and case counts: `#float` is found, `#Float` and `float` are not.
// The first call also builds the kinds table if needed, which therefore finishes construction
// before this set and outlives it at exit.
const std::set<std::string>& LumethDirectiveKindTokens() {
    static const std::set<std::string> tokens = [] {
        std::set<std::string> set;
        for (const auto& item : LumethDirectiveKinds()) {
            const auto& name = item.at("name");
            // Keeps an empty word out of the set, because it would then count as a directive kind.
            if (!name.empty()) {
                set.insert(name);
            }
        }
        return set;
    }();
    return tokens;
}

// Words that may stand alone on a directive line without making it look like prose.
// LumethIsDirectiveLine accepts `#motionblur native on` since both `native` and `on` are here, but
// refuses `#motionblur native please`. A piece with an `=` passes unchecked, so a value written as
// `cursor=move` needs no entry, and neither do `@osc` block fields, which the tidy does not
// compare with this set. The match is case-sensitive. The set also holds words that no completion
// list offers, `yes` and `no` among them.
const std::set<std::string>& LumethDirectiveValueKeywords() {
    static const std::set<std::string> words = {
        "true", "false", "yes", "no", "none", "point", "position", "ring", "box", "rotate", "dot", "square",
        "hollow", "arc", "skipsnapping", "lockaspect", "dropdown", "multiple", "percent", "int", "px", "accumulate",
        "native", "off", "on", "generator", "filter", "layout", "transition", "color-transform", "linear-rec709",
        "plain", "light", "hue", "saturation", "luma", "luma-linear", "selection", "active-key", "linear", "ease-in",
        "ease-out", "ease-in-out", "elastic", "bounce",
    };
    return words;
}

// Serves directive attributes and `@osc` fields alike, going by the key alone and not by the
// directive it stands on. A returned list has at least one item; a key with no fixed values gives
// nullopt instead of an empty list. The items are rebuilt on each call, so LumethLocalized is
// asked for the help each time, unlike in the static tables, and the caller owns the result.
std::optional<LumethCompletionItems> LumethValueEnumForKey(std::string_view key) {
    std::string lower(key);
    // Keys match in any letter case, so the names compared below must be all lower case:
    // `angleOffset` arrives as `angleoffset`, and a branch spelled in mixed case would never be
    // taken. The lambda takes `unsigned char` because passing a negative `char` to `std::tolower`
    // is undefined, which matters for bytes of non-ASCII text.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    std::vector<Row> rows;
    // `osc=` on a directive line and `primitive =` in a block choose from the same five control
    // kinds, so both keys share one branch and a new kind is added once here. It would also need a
    // place in the value keywords to be accepted as a bare word.
    if (lower == "osc" || lower == "primitive") {
        rows = {{"point", nullptr, nullptr, "A dot that gets dragged."},
                {"position", nullptr, nullptr, "The full position control with an editable motion path."},
                {"ring", nullptr, nullptr, "A ring that gets resized."},
                {"box", nullptr, nullptr, "A rectangle that gets resized."},
                {"rotate", nullptr, nullptr, "A dial that gets spun."}};
    } else if (lower == "style") {
        rows = {{"hollow", nullptr, nullptr, "A small hollow ring."},
                {"square", nullptr, nullptr, "A filled square."},
                {"dot", nullptr, nullptr, "A filled dot."},
                {"arc", nullptr, nullptr, "An arc handle, like a position control."}};
    } else if (lower == "linked") {
        rows = {{"true", nullptr, nullptr, "Keep the two fields in proportion."},
                {"false", nullptr, nullptr, "Each field resizes on its own."}};
    } else if (lower == "space") {
        rows = {{"linear-rec709", nullptr, nullptr, "Linear Rec.709, what Color Transform outputs by default."}};
    } else if (lower == "ring") {
        // This is the key `ring`, the circle outline of `#color-surface`, and not the value `ring`
        // that names a control kind in the first branch.
        rows = {{"plain", nullptr, nullptr,
                 "A plain outline. The default, for axes that are about neither light nor hue."},
                {"light", nullptr, nullptr, "A dark-to-bright ramp, with the frame's tones plotted inside it."},
                {"hue", nullptr, nullptr, "A hue wheel, with the frame's colour as a vectorscope cloud inside it."}};
    } else if (lower == "pick") {
        // `luma` begins `luma-linear`, so after typing `luma` both items still match and the list
        // stays open, while a finished `hue` leaves only itself and LumethFilterItems returns
        // nothing. The two differ in scale, one being the display-coded number and the other
        // linear light, so their help must not be swapped.
        rows = {{"hue", nullptr, nullptr, "The sampled hue in degrees, in this control's own convention."},
                {"saturation", nullptr, nullptr,
                 "How colourful the sample is, as a fraction of the most colourful thing Rec.709 shows."},
                {"luma", nullptr, nullptr,
                 "The sample's brightness as the scope shows it, display-coded. For a control compared against the "
                 "picture's own pixel values, like a highlight threshold."},
                {"luma-linear", nullptr, nullptr,
                 "The same brightness measured in linear light. For a control the shader consumes as light, like a "
                 "contrast pivot: a face sampled at 0.55 is 0.26 of the light, and feeding the display number to a "
                 "pivot puts it about a stop high."},
                {"color", nullptr, nullptr, "The sampled colour itself, into a #color swatch."}};
    } else if (lower == "preview") {
        // Each value fits a different directive: `selection` a `#bool` and `active-key` a
        // `#choice`. The kind on the line is not known here, so both are offered and the help text
        // has to tell them apart.
        rows = {{"selection", nullptr, nullptr,
                 "This #bool shows the selection - the matte - instead of the graded result. Session state: no row, "
                 "no keyframes, nothing saved. It appears on the preview, beside Before and Split."},
                {"active-key", nullptr, nullptr,
                 "This #choice says WHICH key the selection shows: option 0 for all of them, option n for the nth "
                 "instance of the repeatable group. Panel session state with no row - the Color panel feeds it the "
                 "handle you last touched, so the matte follows the puck."}};
    } else if (lower == "body") {
        rows = {{"none", nullptr, nullptr, "The box interior ignores drags."}};
    } else if (lower == "axes") {
        rows = {{"x", nullptr, nullptr, "Spin around the x axis."},
                {"y", nullptr, nullptr, "Spin around the y axis."},
                {"z", nullptr, nullptr, "Spin flat, like a dial."}};
    } else if (lower == "cursor") {
        rows = {{"move", nullptr, nullptr, "Open-hand move cursor."},
                {"crosshair", nullptr, nullptr, "Crosshair cursor."},
                {"pointing", nullptr, nullptr, "Pointing-hand cursor."},
                {"resize-h", nullptr, nullptr, "Left-right resize."},
                {"resize-v", nullptr, nullptr, "Up-down resize."},
                {"resize-diag", nullptr, nullptr, "Diagonal resize."}};
    } else {
        // Reached for keys with open-ended values, for example `min`, `label` or `toPos`. An
        // optional without a value lets the caller tell this case from a key with known values.
        return std::nullopt;
    }
    // Shared by the branches above, so each only has to fill `rows`. The rows point at string
    // literals and makeRows copies the text into strings, so the result does not depend on the
    // local vector.
    return makeRows(rows, kLumethColorOther);
}

}  // namespace vantrel

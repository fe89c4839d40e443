/*
 * Checks the shader text of one editor tab and gives back one message for the user, or nothing.
 * The composer runs first: it joins the tab with the Common code and fills the state with the raw
 * Image text, the feedback flag and the line offset. The validator then takes that state and the
 * composed text, runs directive checks in a fixed order, and compiles the shader once those pass.
 * The first finding ends the run, apart from a template hint, which can be joined to a compile
 * error.
 */
#include "Lumeth/Plugin/ShaderLanguage/LumethCodeValidator.hpp"

#include "Lumeth/Plugin/Core/QVGLSLShims.hpp"
#include "Lumeth/Plugin/Render/QVGLSLTranspiler.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethDirectiveVocabulary.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethLocalization.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethDirectiveReaders.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethShaderModel.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethSlotsGroup.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethTextSupport.hpp"
#include "Platform/Text/RegularExpression.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace vantrel {

namespace {

using Message = std::optional<std::string>;

// The English sentence is itself the localization key and is looked up before its placeholders are
// filled. Values therefore go in as arguments, already turned into text; building them into the
// key would change what is looked up.
std::string message(std::string_view key, const std::vector<std::string>& arguments = {}) {
    return LumethFormat(LumethLocalized(key), arguments);
}

std::string text8(std::u16string_view text) { return utf8FromUTF16(text); }

bool isLineEndOrSpace(char16_t c) { return c == u'\n' || c == u'\r' || c == u' ' || c == u'\t' || LumethIsBlank(c); }

// Strips line ends as well as blanks, so text made of newlines alone counts as empty. The result
// is a view into the argument and must not outlive it.
std::u16string_view trimAll(std::u16string_view text) {
    while (!text.empty() && isLineEndOrSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isLineEndOrSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::u16string lower(std::u16string_view text) { return lowercasedText(text); }

// A word attribute read outside quoted runs, so a label such as "ring=hue" stays a label.
std::u16string attributeWordLower(std::u16string_view attributes, std::u16string_view key) {
    // A missing attribute comes back as an empty string, which the callers read as "not set".
    return lower(LumethAttributeWord(LumethRemoveQuotedRuns(attributes), key).value_or(u""));
}

// With dropEmpty false, blank entries stay in the list so that a caller can reject "1,,2". With it
// true, a stray or trailing comma has no effect on the count.
std::vector<std::u16string> splitTrimmed(std::u16string_view text, bool dropEmpty) {
    std::vector<std::u16string> items;
    for (const auto piece : LumethSplit(text, u',')) {
        const auto trimmed = LumethTrimBlanks(piece);
        if (!dropEmpty || !trimmed.empty()) {
            items.emplace_back(trimmed);
        }
    }
    return items;
}

// A whole integer with optional sign, saturating far outside the int range.
std::optional<long long> wholeInteger(std::u16string_view text) {
    static const RegularExpression pattern(R"(^[+-]?[0-9]+$)");
    if (!pattern.firstMatch(text)) {
        return std::nullopt;
    }
    // The pattern needs at least one digit, so the text isn't empty here and front() has a
    // character to read.
    const bool negative = text.front() == u'-';
    long long value = 0;
    for (const char16_t c : text) {
        if (c >= u'0' && c <= u'9') {
            // Once the value is above 10^12 further digits are ignored. The largest result is
            // therefore 10^12 * 10 + 9, far below the long long limit, and a very long number
            // still fails the callers' range tests instead of wrapping round into them.
            value = value > 1'000'000'000'000LL ? value : value * 10 + (c - u'0');
        }
    }
    return negative ? -value : value;
}

// Holds one validation run. The same composed text is kept twice, as UTF-16 for the pattern scans
// and as UTF-8 for the model and the compiler, while image_ is the Image tab alone, without the
// Common code in front. A check that reads text_ therefore also sees directives written in Common;
// one that reads image_ doesn't.
class Validator {
public:
    Validator(const LumethCodeValidationState& state, std::u16string text, std::string textUTF8)
        : state_(state), text_(std::move(text)), textUTF8_(std::move(textUTF8)), image_(utf16FromUTF8(state.imageText)) {}

    // Returns the first finding, so the order of the checks decides which message the user sees.
    // The line pointer is written by compile() alone: a directive finding leaves the caller's
    // value as it was.
    Message run(int* line) {
        // Text without an entry point gets no message at all. The plain substring searches come
        // first, and the pattern for `void main(` and `vec4 transition(` runs when they find
        // nothing. A Common tab gets past this test through the stub that the composer appends.
        if (text_.find(u"mainImage") == std::u16string::npos && text_.find(u"gl_FragColor") == std::u16string::npos &&
            text_.find(u"gl_FragData") == std::u16string::npos) {
            static const RegularExpression entry(R"(\bvoid\s+main\s*\(|\bvec4\s+transition\s*\()");
            if (!entry.firstMatch(text_)) {
                return std::nullopt;
            }
        }
        if (trimAll(text_).empty()) {
            return std::nullopt;
        }
        if (state_.editingImage) {
            // A section without a usable template line still compiles, and the compiler's error is
            // what the user needs first: the hint goes beside it, and alone only once it compiles.
            if (auto hint = templateCheck()) {
                if (auto compileError = compile(line)) {
                    return *compileError + "\n" + *hint;
                }
                return hint;
            }
            // These run before the model of the composed text is built and don't read model_,
            // which is still null at this point.
            if (auto found = imageChecks()) {
                return found;
            }
        }
        // Has to be set before the loop below, since most of those checks read the controls
        // through model_. It is built from the composed text, so controls declared in Common are
        // included.
        model_ = LumethShaderModel::modelForSource(std::string_view(textUTF8_));
        // declarations() goes first because it needs only the text, and a directive without its
        // uniform would make the model pair controls wrongly and mislead the checks after it.
        // duplicateUniforms() precedes the checks that look a control up by name, so by then a
        // name stands for one control.
        for (auto check : {&Validator::declarations, &Validator::duplicateUniforms, &Validator::colourOptions,
                           &Validator::groupOnAudioOrGradient, &Validator::audioWaveform, &Validator::capacity,
                           &Validator::multiFields, &Validator::boolDefaults, &Validator::multipleChoice,
                           &Validator::maxController, &Validator::visibilityController, &Validator::onScreenControls,
                           &Validator::feedback}) {
            if (auto found = (this->*check)()) {
                return found;
            }
        }
        // Compiling waits until the directive checks pass, so a directive mistake is reported in
        // preference to a compile error elsewhere in the same text.
        if (auto compileError = compile(line)) {
            return compileError;
        }
        // A symbol that cannot be drawn costs the user a group icon, no more: it is named only when
        // nothing else is wrong.
        return groupSymbols();
    }

private:
    // ----- Image tab -----

    Message imageChecks() {
        // surfaceCheck has to precede surfaceRingsCheck: the second takes the number and naming of
        // the declared rings as already valid.
        for (auto check : {&Validator::surfaceCheck, &Validator::framesCheck, &Validator::easingCheck,
                           &Validator::surfaceRingsCheck, &Validator::slotsCheck}) {
            if (auto found = (this->*check)()) {
                return found;
            }
        }
        return std::nullopt;
    }

    Message templateCheck() {
        // The lookahead after the name keeps longer names out: `#template-x`, `#templates` and
        // `#template:` don't match. The other directive patterns here end their names in the same
        // way. The group takes the rest of the line.
        static const RegularExpression pattern(R"((?m)^[ \t]*//[ \t]*#template(?![-\w:])(.*)$)");
        // The substring search skips the pattern when the word doesn't occur; both ways an empty
        // list means there is no template line.
        const auto lines = image_.find(u"#template") == std::u16string::npos ? std::vector<RegularExpressionMatch>{}
                                                                             : pattern.matches(image_);
        if (lines.empty()) {
            return message("Add `// #template generator`, `filter`, `layout`, `transition`, or `color-transform` to the "
                           "Image shader");
        }
        if (lines.size() > 1) {
            return message("Use exactly one `#template` directive in the Image shader");
        }
        static const std::set<std::u16string> types = {u"generator", u"filter", u"layout", u"transition",
                                                        u"color-transform"};
        // The whole rest of the line has to be one type name. Case and surrounding blanks don't
        // matter, so " Filter " passes, but "filter soft" is refused.
        if (!types.count(lower(trimAll(lines.front().group(1))))) {
            return message("`#template` must be generator, filter, layout, transition, or color-transform");
        }
        return std::nullopt;
    }

    Message surfaceCheck() {
        const auto surfaces = LumethColorSurfaceDirectives(image_);
        // Three or more surfaces are wrong whatever their rings are. A single one is accepted with
        // or without a ring, since there is no second one to tell it from.
        bool ringsWrong = surfaces.size() >= 3;
        if (surfaces.size() == 2) {
            const auto a = attributeWordLower(surfaces[0], u"ring");
            const auto b = attributeWordLower(surfaces[1], u"ring");
            // Exactly one of each ring is required, in either order; two surfaces with the same
            // ring, or one left unnamed, fail.
            ringsWrong = !((a == u"hue" && b == u"light") || (a == u"light" && b == u"hue"));
        }
        if (ringsWrong) {
            return message("Use one `#color-surface`, or two with `ring=hue` and `ring=light`");
        }
        for (const auto& attributes : surfaces) {
            const auto space = lower(LumethTrimBlanks(attributeWordLower(attributes, u"space")));
            // Leaving space= out is allowed; a value that is given has to be linear-rec709, in
            // upper or lower case.
            if (!space.empty() && space != u"linear-rec709") {
                return message("`#color-surface space=` must be linear-rec709");
            }
        }
        return std::nullopt;
    }

    Message framesCheck() {
        if (text_.find(u"#frames") == std::u16string::npos) {
            return std::nullopt;
        }
        static const RegularExpression pattern(R"((?m)^[ \t]*//[ \t]*#frames(?![-\w:])(.*)$)");
        // Scans the composed text, so a `#frames` line in Common counts towards the one that is
        // allowed.
        const auto lines = pattern.matches(text_);
        if (lines.empty()) {
            return std::nullopt;
        }
        if (lines.size() > 1) {
            return message("Use exactly one `#frames` directive in the Image shader");
        }
        const auto offsets = LumethAttributeQuoted(lines.front().group(1), u"offsets");
        if (!offsets || LumethTrimBlanks(*offsets).empty()) {
            return message("`#frames` needs offsets=\"-1,+1\", a comma-separated list of whole frames");
        }
        std::vector<long long> seen;
        // Blank entries are kept, so a trailing comma as in "-1,+1," yields an empty item and is
        // refused as not being a whole frame.
        for (const auto& item : splitTrimmed(*offsets, false)) {
            const auto value = item.empty() ? std::nullopt : wholeInteger(item);
            if (!value) {
                return message("`#frames` offsets must be whole frames, like offsets=\"-2,-1,+1\"");
            }
            if (*value == 0) {
                return message("`#frames` offset 0 is the current frame - read that from iChannel0");
            }
            // Offsets are compared as numbers, not as written: "+1" and "1" are the same offset
            // and count as a repeat.
            if (std::find(seen.begin(), seen.end(), *value) != seen.end()) {
                return message("`#frames` lists the same offset twice - each offset binds its own iNeighbor slot");
            }
            // Tested before the push, so eight different offsets pass and a ninth is refused. A
            // ninth entry that is zero or a repeat gets its own message first.
            if (seen.size() == 8) {
                return message("`#frames` takes at most %d offsets - each one is another full frame in memory", {"8"});
            }
            seen.push_back(*value);
        }
        return std::nullopt;
    }

    Message easingCheck() {
        LumethEasingError error = LumethEasingError::none;
        // The parsed curve is discarded; the call is made for the error it writes through the
        // pointer.
        LumethEasingFromSource(text_, &error);
        switch (error) {
            case LumethEasingError::moreThanOne:
                return message("Use exactly one `#easing` directive in the Image shader");
            case LumethEasingError::noDefault:
                return message("`#easing` needs default=\"ease-in-out\", the curve its Easing menu starts on");
            case LumethEasingError::unknownCurve:
                return message("`#easing default=` must be linear, ease-in, ease-out, ease-in-out, elastic, or bounce");
            case LumethEasingError::none:
                break;
        }
        return std::nullopt;
    }

    // Checks the `surface=` attribute of controls against the declared rings. With no
    // `#color-surface` in the Image tab there is nothing to compare with, and the attribute is
    // left alone.
    Message surfaceRingsCheck() {
        const auto surfaces = LumethColorSurfaceDirectives(image_);
        if (image_.empty() || surfaces.empty()) {
            return std::nullopt;
        }
        std::vector<std::u16string> rings;
        for (const auto& attributes : surfaces) {
            const auto ring = attributeWordLower(attributes, u"ring");
            // A surface without a hue or light ring is recorded as "plain". No control can name
            // that, so naming a ring against a plain surface is reported as undeclared.
            rings.push_back(ring == u"light" || ring == u"hue" ? ring : u"plain");
        }
        // Matches a directive line of any name, not just controls, because controlName() uses the
        // next entry in this list as the end of its search.
        static const RegularExpression directive(R"((?m)^[ \t]*//[ \t]*#[A-Za-z_][\w-]*(?![-\w:])([^\n]*)$)");
        static const RegularExpression moves(R"(([xyra])\s*:\s*([-+]?\d*\.?\d+))", RegularExpression::Options::caseInsensitive);
        static const RegularExpression named(R"(\b(hue|light)\b)", RegularExpression::Options::caseInsensitive);
        const auto lines = directive.matches(image_);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::u16string_view attributes = lines[i].group(1);
            const auto surface = LumethAttributeQuoted(attributes, u"surface");
            // An attribute value counts once it holds an axis assignment such as "x:1" or
            // "y:-0.5"; others are skipped.
            if (!surface || surface->empty() || !moves.firstMatch(*surface)) {
                continue;
            }
            const auto ringMatch = named.firstMatch(*surface);
            bool finding = false;
            if (ringMatch) {
                const auto ring = lower(ringMatch->group(1));
                // For example, with the single declaration `#color-surface ring=hue`, rings is
                // {hue}. A control with surface="light x:1" isn't found there and is reported,
                // while surface="x:1" names no ring and passes because there is only one.
                finding = std::find(rings.begin(), rings.end(), ring) == rings.end();
                if (finding) {
                    return message("Control \"%@\": `surface=` names a ring this shader doesn't declare",
                                   {controlName(lines, i)});
                }
            } else if (surfaces.size() >= 2) {
                return message("Control \"%@\": with two rings declared, `surface=` must start with `hue` or `light`",
                               {controlName(lines, i)});
            }
        }
        return std::nullopt;
    }

    std::string controlName(const std::vector<RegularExpressionMatch>& lines, std::size_t i) const {
        // Finds the name the user will recognise: a non-empty label first, then the uniform
        // declared under the directive, and "?" when there is neither.
        if (auto label = LumethAttributeQuoted(lines[i].group(1), u"label"); label && !label->empty()) {
            return text8(*label);
        }
        static const RegularExpression declaration(R"(\buniform\s+(?:float|int|vec2|vec3|vec4|bool)\s+(\w+))");
        const std::size_t start = lines[i].range().end();
        // The search stops at the next directive line, or at the end of the tab for the last one,
        // so it can't pick up the uniform of a later control.
        const std::size_t end = i + 1 < lines.size() ? lines[i + 1].range().location : image_.size();
        if (end > start) {
            if (const auto match = declaration.firstMatch(image_, TextRange{start, end - start})) {
                return text8(match->group(1));
            }
        }
        return "?";
    }

    Message slotsCheck() {
        // The Image tab's model holds the one parse of its groups (the render reads the same model).
        const auto imageModel = LumethShaderModel::modelForSource(std::string_view(state_.imageText));
        // Empty when the error carries no name; the messages that don't mention a name ignore it.
        const std::string errorName = text8(imageModel->slotsErrorName().value_or(u""));
        switch (imageModel->slotsError()) {
            case LumethSlotsError::none:
                break;
            case LumethSlotsError::unclosed:
                return message("`#slots` needs a `// #slots-end` to close the group");
            case LumethSlotsError::closerWithoutOpener:
                return message("`#slots-end` has no `#slots` block to close");
            case LumethSlotsError::nested:
                return message("`#slots` blocks can't be nested - close one before opening the next");
            case LumethSlotsError::invalidName:
                return message("`#slots` needs name=\"...\", using letters, numbers and spaces");
            case LumethSlotsError::duplicateName:
                return message("Two `#slots` groups named \"%@\": give each group its own name", {errorName});
            case LumethSlotsError::invalidMax:
                return message("`#slots` needs max=1 to %d, the most instances a group can have", {"16"});
            case LumethSlotsError::invalidMinOrDefault:
                return message("Slot group \"%@\": min= and default= must be 0 to max=, and default can't be below min=",
                               {errorName});
            case LumethSlotsError::missingInstancePlaceholder:
                return message("Control \"%@\": a control inside `#slots` needs {n} in its label and puck name",
                               {errorName});
            case LumethSlotsError::missingPuckName:
                return message("Control \"%@\": a puck inside `#slots` needs a name with {n} in it", {errorName});
            case LumethSlotsError::placeholderOutsideGroup:
                return message("`{n}` only means something inside a `#slots` block");
        }
        // Reached when the group structure has no error, so the two checks below work on groups
        // that were parsed completely.
        const std::vector<LumethSlotsGroup>& groups = imageModel->slotGroups();
        if (const auto violation = LumethSlotRepeatableViolation(image_, groups)) {
            return message("Control \"%@\": #gradient, #audio and colour arrays can't repeat - declare them outside the "
                           "#slots block",
                           {text8(*violation)});
        }
        // Both counts are written by LumethSlotCapacityCheck and used in the messages. The limits
        // shown, 64 and 8, are written out here while the comparison happens in that function, so
        // they have to be changed together.
        int controls = 0;
        int colours = 0;
        switch (LumethSlotCapacityCheck(image_, groups, &controls, &colours)) {
            case LumethSlotCapacity::tooManyControls:
                return message("With every `#slots` group full this shader asks for %d controls, and %d is the limit - "
                               "lower a max= or drop a control",
                               {std::to_string(controls), "64"});
            case LumethSlotCapacity::tooManyColors:
                return message("With every `#slots` group full this shader asks for %d colours, and %d is the limit - "
                               "lower a max= or drop a colour",
                               {std::to_string(colours), "8"});
            case LumethSlotCapacity::withinLimits:
                break;
        }
        return std::nullopt;
    }

    // ----- every tab -----

    Message duplicateUniforms() {
        // One set serves all four kinds of control, so a colour and a scalar with the same uniform
        // name collide just as two scalars do. When insert() reports that the name was already
        // there, that is the duplicate.
        std::set<std::string> names;
        auto repeated = [&](std::string_view name) -> Message {
            if (!names.insert(std::string(name)).second) {
                return message("Duplicate uniform \"%@\": give each directive a unique uniform name", {std::string(name)});
            }
            return std::nullopt;
        };
        for (int i = 0; i < model_->colorCount(); ++i) {
            if (auto found = repeated(LumethFieldText(model_->colorProps()[i].name))) {
                return found;
            }
        }
        for (int i = 0; i < model_->scalarCount(); ++i) {
            if (auto found = repeated(LumethFieldText(model_->scalarProps()[i].name))) {
                return found;
            }
        }
        for (int i = 0; i < model_->gradientCount(); ++i) {
            if (auto found = repeated(LumethFieldText(model_->gradientProps()[i].name))) {
                return found;
            }
        }
        // An audio control on a gradient's array would give the lane list two lanes of one key.
        for (int i = 0; i < model_->audioCount(); ++i) {
            if (auto found = repeated(LumethFieldText(model_->audioProps()[i].name))) {
                return found;
            }
        }
        return std::nullopt;
    }

    // A control directive annotates the first declaration of its form after it; one that finds none
    // before the next directive line would silently take a later control's uniform (the model reads
    // up to the next directive of its own family) or make no control at all.
    Message declarations() {
        // Three declaration forms follow. A scalar takes no array size, a colour takes a vec4 with
        // or without one, and audio and gradient need a vec4 array with a literal size; a named
        // constant between the brackets doesn't match.
        static const RegularExpression directive(R"((?m)^[ \t]*//[ \t]*#([A-Za-z_][\w-]*)(?![-\w:])[^\n]*$)");
        static const RegularExpression scalar(R"(\buniform\s+(float|int|vec2|vec3|vec4|bool)\s+(\w+)\s*;)");
        static const RegularExpression colour(R"(\buniform\s+vec4\s+(\w+)\s*(\[\s*(\d+)\s*\])?\s*;)");
        static const RegularExpression array(R"(\buniform\s+vec4\s+(\w+)\s*\[\s*(\d+)\s*\]\s*;)");
        struct Form {
            const RegularExpression* pattern;
            const char* written;
        };
        // Picks the declaration a directive needs and the wording that shows it to the user. Names
        // not listed here, such as `#template` or `#frames`, yield nothing and are skipped. The
        // comparison is case-sensitive.
        const auto formOf = [&](std::u16string_view kind) -> std::optional<Form> {
            static const std::set<std::u16string_view> scalarKinds = {u"float", u"percent", u"progress", u"random",
                                                                      u"point", u"int",     u"angle",    u"bool",
                                                                      u"choice", u"multi"};
            if (scalarKinds.count(kind)) {
                return Form{&scalar, "`uniform float NAME;` (or int, bool, vec2, vec3, vec4)"};
            }
            if (kind == u"color") return Form{&colour, "`uniform vec4 NAME;` or `uniform vec4 NAME[N];`"};
            if (kind == u"audio" || kind == u"gradient") return Form{&array, "`uniform vec4 NAME[N];`"};
            return std::nullopt;
        };
        const auto lines = directive.matches(text_);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto form = formOf(lines[i].group(1));
            if (!form) {
                continue;
            }
            // The window runs from the end of this directive to the next directive line of any
            // name. With `#float`, then `#int`, then `uniform int n;`, the window of `#float`
            // holds no declaration, so it is the one reported.
            const std::size_t start = lines[i].range().end();
            const std::size_t end = i + 1 < lines.size() ? lines[i + 1].range().location : text_.size();
            if (form->pattern->firstMatch(text_, TextRange{start, end - start})) {
                continue;
            }
            const auto location = static_cast<std::ptrdiff_t>(lines[i].range().location);
            // Line numbers start at 1, hence one more than the newlines before the directive.
            const std::int64_t lineNumber = 1 + std::count(text_.begin(), text_.begin() + location, u'\n');
            const std::int64_t tabLine = lineNumber - state_.lineOffset;
            return message("Line %ld: `#%@` needs a %@ declaration below it, before the next directive",
                           {std::to_string(tabLine >= 1 ? tabLine : lineNumber), text8(lines[i].group(1)),
                            form->written});
        }
        return std::nullopt;
    }

    // A linear search that returns null when no scalar has the name. The pointer refers to the
    // model's own entry, which model_ keeps alive for the length of the run.
    const LumethScalarProp* scalarNamed(std::string_view name) const {
        for (int i = 0; i < model_->scalarCount(); ++i) {
            if (LumethFieldText(model_->scalarProps()[i].name) == name) {
                return &model_->scalarProps()[i];
            }
        }
        return nullptr;
    }

    Message colourOptions() {
        for (int i = 0; i < model_->colorCount(); ++i) {
            const auto& colour = model_->colorProps()[i];
            const std::string optionsBy(LumethFieldText(colour.optionsBy));
            if (optionsBy.empty()) {
                continue;
            }
            const std::string name(LumethFieldText(colour.name));
            // The tests build on one another: the colour has to be an array, the named control has
            // to exist, it has to be a multiple `#choice`, and only then are the sizes compared.
            if (!colour.isArray) {
                return message("Colour \"%@\": optionsby only works with a vec4 array", {name});
            }
            const LumethScalarProp* scalar = scalarNamed(optionsBy);
            if (!scalar) {
                return message("optionsby references unknown control \"%@\"", {optionsBy});
            }
            if (!scalar->isChoice || !scalar->multiple) {
                return message("optionsby control \"%@\" must be a multiple #choice", {optionsBy});
            }
            // Each option has its own colour slot, so the sizes must be equal, not merely large
            // enough: `vec4 c[5]` with a four-option choice is refused.
            if (colour.arraySize != scalar->optionCount) {
                return message("Colour array \"%@\" must have one slot per optionsby choice", {name});
            }
        }
        return std::nullopt;
    }

    Message groupOnAudioOrGradient() {
        // Looks at the directive text, not at the model; the first group names the directive for
        // the message and the second holds its attributes.
        static const RegularExpression pattern(R"((?m)^[ \t]*//[ \t]*#(audio|gradient)(?![-\w:])([^\n]*)$)");
        static const RegularExpression group(R"(\bgroup\s*=)");
        for (const auto& match : pattern.matches(text_)) {
            const auto attributes = match.group(2);
            if (!attributes.empty() && group.firstMatch(attributes)) {
                return message("`#%@` can't set a group: audio and gradients have their own", {text8(match.group(1))});
            }
        }
        return std::nullopt;
    }

    Message audioWaveform() {
        static const RegularExpression pattern(R"((?m)^[ \t]*//[ \t]*#audio(?![-\w:])([^\n]*)$)");
        static const RegularExpression waveformWord(R"(\bwaveform\b)");
        static const RegularExpression waveformValue(R"(\bwaveform\s*=\s*([^\s]+))");
        static const RegularExpression windowWord(R"(\bwavewindow\b)");
        static const RegularExpression windowValue(R"(\bwavewindow\s*=\s*([^\s]+))");
        // Built once because two cases share it: the word waveform with no value after it, and a
        // value that isn't a whole number.
        const Message notInteger = message("waveform must be an integer sample count, for example waveform=128");
        for (const auto& match : pattern.matches(text_)) {
            const auto attributes = match.group(1);
            // Word and value are matched separately. The value pattern alone couldn't tell a
            // missing attribute, which is fine, from a bare `waveform` or `waveform=`, which is an
            // error.
            const auto waveform = LumethFirstCapture(attributes, waveformValue);
            if (waveformWord.firstMatch(attributes) && !waveform) {
                return notInteger;
            }
            if (waveform) {
                const auto count = wholeInteger(*waveform);
                if (!count) {
                    return notInteger;
                }
                // Both ends are allowed: 4 and 128 pass, 3 and 129 don't.
                if (*count < 4 || *count > 128) {
                    return message("waveform must contain 4 to %d samples", {"128"});
                }
            }
            if (windowWord.firstMatch(attributes)) {
                // The window is tied to the waveform on the same directive line; a waveform on
                // another `#audio` line doesn't satisfy it.
                if (!waveform) {
                    return message("wavewindow requires waveform=<samples>");
                }
                const auto window = LumethFirstCapture(attributes, windowValue);
                // A missing value and an unreadable one both end up empty here and share one
                // message. The finite test also turns away infinity and NaN before the range
                // comparison.
                const auto seconds = window ? LumethWholeDouble(*window) : std::nullopt;
                if (!seconds || !std::isfinite(*seconds)) {
                    return message("wavewindow must be a number of seconds");
                }
                if (*seconds < 0.005 || *seconds > 0.25) {
                    return message("wavewindow must be between %.3f and %.2f seconds",
                                   {LumethFixed(0.005, 3), LumethFixed(0.25, 2)});
                }
            }
        }
        return std::nullopt;
    }

    Message groupSymbols() {
        std::vector<std::string> symbols;
        for (int i = 0; i < model_->scalarCount(); ++i) {
            symbols.emplace_back(LumethFieldText(model_->scalarProps()[i].groupSymbol));
        }
        for (int i = 0; i < model_->colorCount(); ++i) {
            symbols.emplace_back(LumethFieldText(model_->colorProps()[i].groupSymbol));
        }
        const LumethBuiltins builtins = model_->builtins();
        // Speed, seed and grain aren't in the scalar list, so their symbols are gathered
        // separately, and only for those that are present. The pointers refer to the local copy,
        // which has to stay in scope for the loop.
        for (const auto* builtin : {&builtins.speed, &builtins.seed, &builtins.grain}) {
            if (builtin->present) {
                symbols.emplace_back(LumethFieldText(builtin->groupSymbol));
            }
        }
        for (const auto& symbol : symbols) {
            if (symbol.empty()) {
                continue;
            }
            // Slot controls may have a placeholder in the symbol, and its braces could never match
            // the symbol pattern. The name is therefore tested as expanded for instance 1, while
            // the message quotes it as the user wrote it.
            const std::string expanded = text8(LumethExpandSlotLabel(utf16FromUTF8(symbol), 1));
            if (!LumethSymbolNameIsWellFormed(expanded)) {
                return message("\"%@\" isn't a symbol name - write lower-case words and numbers joined by dots, like "
                               "circle.fill",
                               {symbol});
            }
        }
        return std::nullopt;
    }

    // Declarations past the model's capacity would silently get no control; say so instead.
    Message capacity() {
        // Scalars have a truncation flag in the model. The other three kinds are worked out below
        // by comparing directive lines with the entries the model kept.
        if (model_->scalarTruncated()) {
            return message("Too many controls: %d is the limit", {std::to_string(kLumethMaxScalarProps)});
        }
        const auto declared = [&](const char* pattern) {
            return RegularExpression(pattern).matches(text_).size();
        };
        // A full model isn't an error by itself: exactly as many colours as the limit pass, and
        // one directive more than the model kept is reported. The count test comes first, so the
        // text is scanned only when the model is full. Audio and gradients follow the same rule.
        if (model_->colorCount() >= kLumethMaxColorProps &&
            declared(R"((?m)^[ \t]*//[ \t]*#color(?![-\w:])[^\n]*$)") > static_cast<std::size_t>(model_->colorCount())) {
            return message("Too many colours: %d is the limit", {std::to_string(kLumethMaxColorProps)});
        }
        if (model_->audioCount() >= kLumethMaxAudioProps &&
            declared(R"((?m)^[ \t]*//[ \t]*#audio(?![-\w:])[^\n]*$)") > static_cast<std::size_t>(model_->audioCount())) {
            return message("Too many audio controls: %d is the limit", {std::to_string(kLumethMaxAudioProps)});
        }
        if (model_->gradientCount() >= kLumethMaxGradientProps &&
            declared(R"((?m)^[ \t]*//[ \t]*#gradient(?![-\w:])[^\n]*$)") >
                static_cast<std::size_t>(model_->gradientCount())) {
            return message("Too many gradients: %d is the limit", {std::to_string(kLumethMaxGradientProps)});
        }
        return std::nullopt;
    }

    Message multiFields() {
        static const RegularExpression pattern(R"((?m)^[ \t]*//[ \t]*#multi(?![-\w:])[^\n]*?\bfields\s*=\s*\{([^}]*)\})");
        for (const auto& match : pattern.matches(text_)) {
            // Blank entries are dropped before counting, so {x, y, z, w,} is four fields.
            if (splitTrimmed(match.group(1), true).size() > 4) {
                return message("`#multi` takes at most 4 fields - split it into two controls");
            }
            break;
        }
        return std::nullopt;
    }

    Message boolDefaults() {
        static const RegularExpression pattern(R"((?m)^[ \t]*//[ \t]*#bool(?![-\w:])([^\n]*)$)");
        static const std::set<std::u16string> truthWords = {u"1",  u"true",  u"yes", u"on",
                                                             u"0", u"false", u"no",  u"off"};
        for (const auto& match : pattern.matches(text_)) {
            const auto attributes = match.group(1);
            const auto value = LumethAttributeDefault(attributes);
            if (!value) {
                // No readable value can mean two things. With no default key the control simply
                // has none, which is allowed; with the key present something was written that
                // couldn't be read, and the message then shows an empty value.
                if (LumethAttributeKeyPresent(attributes, u"default")) {
                    return message("`#bool` default=%@ isn't on or off - write true/false, yes/no, on/off, or 1/0", {""});
                }
                continue;
            }
            const auto word = lower(LumethTrimBlanks(*value));
            // Besides the listed words, in any case, a whole number is accepted too.
            if (truthWords.count(word) || LumethWholeInteger(*value)) {
                continue;
            }
            return message("`#bool` default=%@ isn't on or off - write true/false, yes/no, on/off, or 1/0",
                           {text8(*value)});
        }
        return std::nullopt;
    }

    Message multipleChoice() {
        // Lists the control kinds, not just `#choice`, so that `multiple` on another control is
        // noticed instead of being ignored.
        static const RegularExpression pattern(
            R"((?m)^[ \t]*//[ \t]*#(float|percent|progress|random|point|int|angle|bool|choice|multi)(?![-\w:])([^\n]*)$)");
        static const RegularExpression quotedDefault(R"re(\bdefault\s*=\s*"([^"]*)")re");
        for (const auto& match : pattern.matches(text_)) {
            const auto attributes = match.group(2);
            if (!LumethAttributeHasWord(attributes, u"multiple")) {
                continue;
            }
            if (match.group(1) != u"choice") {
                return message("`multiple` only works on a `#choice` control");
            }
            if (!LumethAttributeHasWord(attributes, u"dropdown")) {
                return message("A multiple `#choice` must also use `dropdown`");
            }
            // A missing options attribute is treated like an empty one, and blank entries don't
            // count, so options=" , " is refused as empty.
            const auto options = splitTrimmed(LumethAttributeQuoted(attributes, u"options").value_or(u""), true);
            if (options.empty()) {
                return message("A multiple `#choice` needs a non-empty options list");
            }
            if (options.size() > 24) {
                return message("A multiple `#choice` takes at most %d options", {"24"});
            }
            if (const auto defaults = LumethFirstCapture(attributes, quotedDefault)) {
                for (const auto& item : splitTrimmed(*defaults, true)) {
                    // Items are trimmed but compared exactly, including case. With
                    // options="Red,Green" and default="Red, Blue", Red is found and Blue is
                    // reported. A default without quotes isn't compared.
                    if (std::find(options.begin(), options.end(), item) == options.end()) {
                        return message("Multiple-choice default \"%@\" isn't in its options list", {text8(item)});
                    }
                }
            }
        }
        return std::nullopt;
    }

    // Shared by maxvalues and visiblevalues. The pattern must have the list body as its first
    // group, and the two texts are localization keys; tooMany takes the limit as its argument. All
    // matches in the composed text are read. Blank entries are kept, so {1,,3} fails.
    Message numberList(const char* pattern, const char* tooMany, const char* notNumbers) {
        for (const auto& match : RegularExpression(pattern).matches(text_)) {
            const auto items = splitTrimmed(match.group(1), false);
            for (const auto& item : items) {
                const auto number = item.empty() ? std::nullopt : LumethWholeDouble(item);
                if (!number || !std::isfinite(*number)) {
                    return message(notNumbers);
                }
            }
            // Tested after the numbers, so a long list with a bad entry is reported for the entry
            // first. Exactly 32 values pass.
            if (items.size() > 32) {
                return message(tooMany, {"32"});
            }
        }
        return std::nullopt;
    }

    // The lists are read before the pairing: a list without one number leaves the model no values,
    // and the pairing message would then blame a missing list instead of the one written.
    Message maxController() {
        if (auto found = numberList(R"(\bmaxvalues\s*=\s*\{([^}]*)\})", "maxvalues takes at most %d values",
                                    "maxvalues must be a non-empty comma-separated list of numbers")) {
            return found;
        }
        for (int i = 0; i < model_->scalarCount(); ++i) {
            const auto& scalar = model_->scalarProps()[i];
            const std::string maxBy(LumethFieldText(scalar.maxBy));
            // Neither attribute is set, so there is nothing to pair. Past this point at least one
            // is there, and the next test finds the case where the other is missing.
            if (maxBy.empty() && scalar.maxValueCount <= 0) {
                continue;
            }
            const std::string name(LumethFieldText(scalar.name));
            if (maxBy.empty() || scalar.maxValueCount <= 0) {
                return message("Control \"%@\": maxby and maxvalues must be used together", {name});
            }
            const auto kind = scalar.kind;
            // A changing maximum applies to float, percent and int; the model's kind is compared,
            // not the GLSL type, because several directives can share a type.
            if (kind != LumethScalarKind::floatKind && kind != LumethScalarKind::percent &&
                kind != LumethScalarKind::intKind) {
                return message("Control \"%@\": maxby/maxvalues only work on float, percent or int controls", {name});
            }
            // The controlling name has to be a scalar control of the model. A uniform declared
            // without a directive, or a colour, counts as unknown.
            if (!scalarNamed(maxBy)) {
                return message("maxby references unknown control \"%@\"", {maxBy});
            }
        }
        return std::nullopt;
    }

    Message visibilityController() {
        // The same order as in maxController(): list contents, then pairing, then the controlling
        // name. There is no test of the kind here, so a scalar control of any kind can have its
        // visibility driven by another.
        if (auto found = numberList(R"(\bvisiblevalues\s*=\s*\{([^}]*)\})", "visiblevalues takes at most %d values",
                                    "visiblevalues must be a non-empty comma-separated list of numbers")) {
            return found;
        }
        for (int i = 0; i < model_->scalarCount(); ++i) {
            const auto& scalar = model_->scalarProps()[i];
            const std::string visibleBy(LumethFieldText(scalar.visibleBy));
            if (visibleBy.empty() && scalar.visibleValueCount <= 0) {
                continue;
            }
            if (visibleBy.empty() || scalar.visibleValueCount <= 0) {
                return message("Control \"%@\": visibleby and visiblevalues must be used together",
                               {std::string(LumethFieldText(scalar.name))});
            }
            if (!scalarNamed(visibleBy)) {
                return message("visibleby references unknown control \"%@\"", {visibleBy});
            }
        }
        return std::nullopt;
    }

    // Compares each on-screen control with the uniform it drives. A kind other than those tested
    // below, including the empty one of a control that has none, passes without a message.
    Message onScreenControls() {
        for (int i = 0; i < model_->scalarCount(); ++i) {
            const auto& scalar = model_->scalarProps()[i];
            const std::string_view kind = LumethFieldText(scalar.oscKind);
            const std::string_view type = LumethFieldText(scalar.glslType);
            const std::string name(LumethFieldText(scalar.name));
            if (kind == "point" || kind == "position") {
                if (type != "vec2") {
                    return message("Control \"%@\": osc=point needs a vec2 uniform", {name});
                }
            } else if (kind == "ring" || kind == "box") {
                // The type alone isn't enough, because an angle or a random value can be a float
                // as well; those are ruled out by their flags first.
                const bool wrongKind = scalar.isPoint || scalar.isBool || scalar.isChoice || scalar.isRandom || scalar.isAngle;
                // A vec2 is accepted only from a `#multi`, where its two values are the two
                // fields; otherwise the uniform has to be a float or an int.
                const bool wrongType = type != "float" && type != "int" && !(scalar.isMulti && type == "vec2");
                if (wrongKind || wrongType) {
                    return message("Control \"%@\": osc=ring / osc=box needs a float, percent, int, or 2-field (vec2) "
                                   "#multi uniform",
                                   {name});
                }
            } else if (kind == "rotate") {
                // Holds how many values the uniform supplies: the field count for a `#multi`, one
                // for an angle. The number of axes has to equal it.
                int expected = 0;
                bool fits = true;
                if (scalar.isMulti) {
                    fits = type == "vec2" || type == "vec3";
                    expected = scalar.fieldCount;
                } else {
                    fits = scalar.isAngle && type == "float";
                    expected = 1;
                }
                // The axes sit in a fixed char array that may be filled to its end, so strnlen
                // stops at the array size instead of relying on a terminator.
                const std::string_view axes(scalar.axes, strnlen(scalar.axes, sizeof scalar.axes));
                const std::set<char> distinct(axes.begin(), axes.end());
                // Comparing the set with the text finds repeated axes. A two-field vec2 `#multi`
                // with "xy" has 2 distinct of 2 and an axis count of 2, so it fits; "xx" has 1
                // distinct of 2 and is refused.
                fits = fits && scalar.axisCount >= 1 && scalar.axisCount <= 3 && distinct.size() == axes.size() &&
                       scalar.axisCount == expected;
                if (!fits) {
                    return message("Control \"%@\": osc={..} needs one x/y/z axis per value: a #angle float, or a "
                                   "vec2/vec3 #multi with a matching axis count",
                                   {name});
                }
            }
        }
        return std::nullopt;
    }

    Message feedback() {
        // Applies to the Image tab alone, and only when the composer found feedback. The mode is
        // read from the composed text, so a `#motionblur` line can also stand in Common.
        if (state_.editingImage && state_.hasFeedback &&
            LumethMotionBlurModeForSource(textUTF8_) == LumethMotionBlurMode::accumulate) {
            return message("Feedback shaders can't use the default motion blur - add `// #motionblur native` to blur it "
                           "yourself, or `// #motionblur off` to hide the control");
        }
        return std::nullopt;
    }

    // Returns nothing when the transpiler produced Metal source. Otherwise the line pointer, if
    // given, receives the line in the composed text, without the offset taken off; only the
    // message is converted to tab lines.
    Message compile(int* line) {
        const auto result = QVTranspileGLSL(textUTF8_);
        if (result->msl()) {
            return std::nullopt;
        }
        std::string text;
        std::int64_t errorLine = 0;
        // A failure without a usable error text still has to give a message, since returning
        // nothing would mean the shader compiled.
        if (!result->firstError(&text, &errorLine) || text.empty()) {
            if (line) {
                *line = static_cast<int>(errorLine);
            }
            return message("Shader failed to compile");
        }
        if (line) {
            *line = static_cast<int>(errorLine);
        }
        // No line is known, so the compiler's text goes out without a prefix.
        if (errorLine < 1) {
            return text;
        }
        // The editor marks the composed line less the tab's offset; the message names the same line
        // of the tab the user edits, or the shared Common code it came from.
        const std::int64_t tabLine = errorLine - state_.lineOffset;
        if (tabLine >= 1) {
            return message("Line %ld: %@", {std::to_string(tabLine), text});
        }
        return message("Common, line %ld: %@", {std::to_string(errorLine), text});
    }

    // A reference, not a copy: the state has to outlive the validator, which it does in
    // LumethCodeValidator, where both last for one call.
    const LumethCodeValidationState& state_;
    std::u16string text_;
    std::string textUTF8_;
    std::u16string image_;
    std::shared_ptr<const LumethShaderModel> model_;
};

}  // namespace

// Fills the fields of the state and returns the text to validate. Call it before
// LumethCodeValidator and pass that function this state and this text together, because the offset
// and the Image text belong to this composition.
std::string LumethCodeValidationComposer(LumethCodeValidationState& state, const std::string& tabName,
                                         const std::string& tabText, const std::vector<QVCodeTab>& tabs,
                                         int* lineOffset) {
    // Whatever isn't "Common" and doesn't start with "Buffer" is treated as the Image tab, an
    // empty name included.
    state.editingImage = tabName != "Common" && tabName.rfind("Buffer", 0) != 0;
    state.imageText = state.editingImage ? tabText : std::string();

    std::optional<std::string> common;
    // The first tab named "Common" is used. Its code comes from the list and not from tabText,
    // which matters while Common itself is being edited.
    for (const auto& tab : tabs) {
        if (tab.name == "Common") {
            common = tab.code;
            break;
        }
    }

    state.hasFeedback = false;
    static constexpr const char* letters[] = {"A", "B", "C", "D"};
    // Stops at the first buffer with feedback, because one is enough. Missing and empty buffers
    // are skipped before anything is transpiled.
    for (int i = 0; i < 4 && !state.hasFeedback; ++i) {
        const std::string name = std::string("Buffer ") + letters[i];
        const auto buffer = std::find_if(tabs.begin(), tabs.end(),
                                         [&](const QVCodeTab& tab) { return tab.name == name && !tab.code.empty(); });
        if (buffer == tabs.end()) {
            continue;
        }
        // Common goes in front here too, since a buffer may use functions declared there and is
        // transpiled as one text.
        const std::string pass = common && !common->empty() ? *common + "\n" + buffer->code : buffer->code;
        const std::uint64_t mask = QVTranspileGLSLBuffer(pass)->declaredChannelMask();
        // Bit j of the mask stands for channel j, and the test starts at the buffer's own index.
        // Buffer B has i = 1, so bits 1 to 3 are tested: a mask of 0b0001 leaves the flag false,
        // while 0b0010 sets it. Reading an earlier channel is therefore not feedback.
        for (int j = i; j <= 3; ++j) {
            if (mask & (std::uint64_t{1} << j)) {
                state.hasFeedback = true;
            }
        }
    }

    std::string composed;
    int offset = 0;
    if (tabName == "Common") {
        // Common normally has no entry point, so an empty one is added to let it be validated by
        // itself. It goes at the end, where it doesn't move the user's lines, and the offset stays
        // 0.
        composed = tabText + "\nvoid mainImage(out vec4 qvO, in vec2 qvC){ qvO = vec4(0.0); }\n";
    } else if (common && !common->empty()) {
        offset = static_cast<int>(std::count(common->begin(), common->end(), '\n')) + 1;
        composed = *common + "\n" + tabText;
    } else {
        composed = tabText;
    }
    state.lineOffset = offset;
    // The caller may pass null here; the state carries the same number for the messages.
    if (lineOffset) {
        *lineOffset = offset;
    }
    return composed;
}

// Passes the text in both encodings, made from the same string so that they can't disagree. An
// empty result means there is nothing to report, which includes text with no entry point.
std::optional<std::string> LumethCodeValidator(const LumethCodeValidationState& state, const std::string& text,
                                               int* line) {
    Validator validator(state, utf16FromUTF8(text), text);
    return validator.run(line);
}

bool LumethSymbolNameIsWellFormed(std::string_view name) {
    // Symbol names are lower-case words and numbers joined by dots ("circle.fill",
    // "arrow.triangle.2.circlepath"); which exist is the drawing's business, not the code's.
    static const RegularExpression pattern(R"(^[a-z0-9]+(\.[a-z0-9]+)*$)");
    // The pattern is anchored at both ends, so the whole name has to fit: "Circle", ".fill" and
    // "circle..fill" are refused. Passing says nothing about whether such a symbol exists.
    return !name.empty() && pattern.firstMatch(utf16FromUTF8(name)).has_value();
}

}  // namespace vantrel

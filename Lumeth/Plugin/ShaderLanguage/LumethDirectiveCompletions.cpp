/*
 * Turns shader text and a caret position into a completion list plus the range that accepting an
 * item replaces, both counted in UTF-16 units. A Completer is made for each request; its run sets
 * the caret positions that the other methods read, then picks a path: members after a dot, code
 * words, or the inside of a line comment. The comment path splits further into directive kinds,
 * block keys and values, group names and attributes. Candidates come from fixed catalogues or from
 * scanning the text, are filtered by what was typed, and pass through finish, which records the
 * range.
 */
#include "Lumeth/Plugin/ShaderLanguage/LumethDirectiveCompletions.hpp"

#include "Lumeth/Plugin/ShaderLanguage/LumethLocalization.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethShaderModel.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethTextSupport.hpp"
#include "Platform/Text/RegularExpression.hpp"

#include <algorithm>
#include <set>

namespace vantrel {

namespace {

// ASCII letters, digits and the underscore. Digits count in first place too, so a caller that must
// tell a name from a number has to check the first character itself.
bool isIdentifier(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

bool startsWith(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// The display name, the signature and the inserted text may differ, for instance when a call
// inserts its opening bracket. The colour is set after the item is made, so it replaces whatever
// the maker chose.
LumethCompletionItem textItem(std::u16string_view name, std::u16string_view signature, std::string_view help,
                              std::u16string_view insert) {
    const std::string nameUTF8 = utf8FromUTF16(name);
    const std::string signatureUTF8 = utf8FromUTF16(signature);
    const std::string insertUTF8 = utf8FromUTF16(insert);
    auto item = LumethMakeCompletionItem(nameUTF8, std::string_view(signatureUTF8), help, std::string_view(insertUTF8));
    item["color"] = std::string(kLumethColorOther);
    return item;
}

LumethCompletionItem textItem(std::u16string_view name, std::string_view help) {
    return textItem(name, name, help, name);
}

// The lines of the text as (start, end) UTF-16 positions, line feeds excluded.
std::vector<std::pair<std::size_t, std::size_t>> lineRanges(std::u16string_view text) {
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    std::size_t start = 0;
    // The loop goes one step past the last character so that a final line without a line feed is
    // closed too. "a\nb" gives (0,1) and (2,3), "a\n" gives (0,1) and (2,2), and an empty text
    // still gives one line, (0,0).
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u'\n') {
            lines.emplace_back(start, i);
            start = i + 1;
        }
    }
    return lines;
}

std::size_t lineIndexAt(const std::vector<std::pair<std::size_t, std::size_t>>& lines, std::size_t position) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (position <= lines[i].second) {
            return i;
        }
    }
    return lines.empty() ? 0 : lines.size() - 1;
}

// What a comment line of an `@osc` block holds after its "//": nothing for a line that ends the
// walk up through the block.
enum class WalkStep { stopNo, stopYes, carryOn };

// Classifies one line for the walks that go upwards from the caret. A comment starting with "@" is
// the head of a block; code, an empty comment, a "#" directive or a lone "}" means there is no
// block here. `restOut` is written only for carryOn: "// rate = 2" hands back "rate = 2".
WalkStep blockWalkStep(std::u16string_view line, std::u16string_view* restOut) {
    const std::u16string_view trimmed = LumethTrimBlanks(line);
    if (!startsWith(trimmed, u"//")) {
        return WalkStep::stopNo;
    }
    const std::u16string_view rest = LumethTrimBlanks(trimmed.substr(2));
    if (!rest.empty() && rest.front() == u'@') {
        return WalkStep::stopYes;
    }
    if (rest.empty() || rest.front() == u'#' || rest == u"}") {
        return WalkStep::stopNo;
    }
    *restOut = rest;
    return WalkStep::carryOn;
}

// Makes a name match literally inside a pattern. Identifier characters must stay bare, because a
// backslash before a letter such as b or d would give it a special meaning.
std::u16string escapedForPattern(std::u16string_view text) {
    std::u16string escaped;
    for (const char16_t c : text) {
        if (!isIdentifier(c)) {
            escaped += u'\\';
        }
        escaped += c;
    }
    return escaped;
}

// Fills only the first "%@", with the value escaped; a format without one comes back unchanged.
std::u16string patternFilled(std::u16string_view format, std::u16string_view value) {
    std::u16string result(format);
    const std::size_t at = result.find(u"%@");
    if (at != std::u16string::npos) {
        result.replace(at, 2, escapedForPattern(value));
    }
    return result;
}

// Holds one completion request. The string views passed between its methods point into text_, and
// lines_ holds positions in it, so text_ must not change after construction.
class Completer {
public:
    Completer(std::u16string text, std::string sourceUTF8) : text_(std::move(text)), sourceUTF8_(std::move(sourceUTF8)) {
        // Reads the member, not the parameter, whose contents have been moved away by now.
        lines_ = lineRanges(text_);
    }

    LumethCompletionItems run(std::size_t caret) {
        // A caret beyond the text is pulled back to its end, which keeps the backward scans below
        // within bounds.
        caret_ = std::min(caret, text_.size());
        lineStart_ = caret_;
        while (lineStart_ > 0 && text_[lineStart_ - 1] != u'\n') {
            --lineStart_;
        }
        // The word is measured backwards from the caret only; identifier characters after the
        // caret are neither matched nor replaced.
        wordStart_ = caret_;
        while (wordStart_ > lineStart_ && isIdentifier(text_[wordStart_ - 1])) {
            --wordStart_;
        }
        caretLine_ = lineIndexAt(lines_, caret_);

        // With "uv.x" and the caret at its end, wordStart_ is at the x and the owner is "uv". This
        // comes before the comment test, so it applies inside comments as well.
        if (wordStart_ > 0 && text_[wordStart_ - 1] == u'.') {
            std::size_t ownerStart = wordStart_ - 1;
            while (ownerStart > 0 && isIdentifier(text_[ownerStart - 1])) {
                --ownerStart;
            }
            const std::u16string_view owner(text_.data() + ownerStart, wordStart_ - 1 - ownerStart);
            // An owner starting with a digit is a number such as "1.5", not a vector, and goes on
            // to the other contexts.
            if (!owner.empty() && !LumethIsASCIIDigit(owner.front())) {
                return finish(memberItems(owner), wordStart_);
            }
        }

        const std::u16string_view beforeCaret(text_.data() + lineStart_, caret_ - lineStart_);
        const std::size_t slashes = beforeCaret.find(u"//");
        if (slashes == std::u16string_view::npos) {
            // An empty prefix would let every candidate through the filter, so code gets no list
            // until a character is typed.
            if (word().empty()) {
                return {};
            }
            return finish(LumethFilterItems(codeCandidates(), word()), wordStart_);
        }
        // Passes the position just after the slashes: a line starting at 10 with "//" at offset 4
        // gives 16.
        return comment(lineStart_ + slashes + 2);
    }

    QVTextRange range() const { return range_; }

private:
    std::u16string_view word() const { return std::u16string_view(text_.data() + wordStart_, caret_ - wordStart_); }

    // `from` need not be wordStart_: it can be a directive marker or the start of quoted text, but
    // must not lie after the caret. From 12 with the caret at 15 the range is (12, 3). An empty
    // list leaves the range at "not found".
    LumethCompletionItems finish(LumethCompletionItems items, std::size_t from) {
        if (!items.empty()) {
            range_ = QVTextRange{static_cast<std::int64_t>(from), static_cast<std::int64_t>(caret_ - from)};
        }
        return items;
    }

    // Works out how many components the owner has, then looks for a directive above its uniform
    // declaration to label them. The names in the set count as two-component whatever the text
    // declares.
    LumethCompletionItems memberItems(std::u16string_view owner) {
        static const std::set<std::u16string> twoComponent = {u"mouse", u"pos",    u"tr",     u"tl",
                                                               u"bl",    u"br",     u"center", u"size"};
        int n = 0;
        if (twoComponent.count(std::u16string(owner))) {
            n = 2;
        } else {
            // The first matching declaration in the text decides the size; scopes are not
            // considered. The word boundaries keep a search for "col" from matching "color".
            const RegularExpression declaration(patternFilled(u"\\b(vec2|vec3|vec4)\\s+%@\\b", owner));
            const auto match = declaration.firstMatch(text_);
            if (!match) {
                return {};
            }
            const std::u16string_view type = match->group(1);
            n = type == u"vec3" ? 3 : type == u"vec4" ? 4 : 2;
        }

        std::u16string directive;
        const RegularExpression uniformLine(patternFilled(u"\\buniform\\s+\\w+\\s+%@\\b", owner));
        if (const auto match = uniformLine.firstMatch(text_)) {
            std::size_t line = lineIndexAt(lines_, match->range().location);
            // Climbs over blank lines to the nearest line with content and stops there, so a
            // directive belonging to an earlier declaration is not picked up.
            while (line > 0) {
                --line;
                const std::u16string_view above =
                    LumethTrimBlanks(std::u16string_view(text_).substr(lines_[line].first, lines_[line].second - lines_[line].first));
                if (above.empty()) {
                    continue;
                }
                if (startsWith(above, u"//")) {
                    const std::u16string_view rest = LumethTrimBlanks(above.substr(2));
                    if (startsWith(rest, u"#")) {
                        directive = std::u16string(rest);
                    }
                }
                break;
            }
        }
        const bool isColor = directive.find(u"#color") != std::u16string::npos;
        std::vector<std::u16string> fields;
        // "fields={" is 8 characters long, so open + 8 is the first character inside the braces.
        // "fields={Speed, Size}" yields "Speed" and "Size".
        if (const std::size_t open = directive.find(u"fields={"); open != std::u16string::npos) {
            const std::size_t close = directive.find(u'}', open + 8);
            if (close != std::u16string::npos) {
                for (const auto piece : LumethSplit(std::u16string_view(directive).substr(open + 8, close - open - 8), u',')) {
                    fields.emplace_back(LumethTrimBlanks(piece));
                }
            }
        }

        static constexpr const char16_t* xyzw[] = {u"x", u"y", u"z", u"w"};
        static constexpr const char16_t* rgba[] = {u"r", u"g", u"b", u"a"};
        static constexpr const char* colorLabels[] = {"Red", "Green", "Blue", "Alpha"};
        static constexpr const char* ordinals[] = {"1st component", "2nd component", "3rd component", "4th component"};
        LumethCompletionItems items;
        // A field label wins over a colour label, which wins over the ordinal. A vec3 under
        // "#color fields={Hue}" describes x as "Hue", y as "Green" and z as "Blue"; the r, g, b
        // items added afterwards keep the plain colour names.
        for (int k = 0; k < n; ++k) {
            std::string help;
            if (k < static_cast<int>(fields.size()) && !fields[k].empty()) {
                help = utf8FromUTF16(fields[k]);
            } else if (isColor) {
                help = colorLabels[k];
            } else {
                help = ordinals[k];
            }
            items.push_back(textItem(xyzw[k], help));
        }
        if (isColor) {
            for (int k = 0; k < n; ++k) {
                items.push_back(textItem(rgba[k], colorLabels[k]));
            }
        }
        // The last item takes the whole vector at once, "xyz" for three components. Its
        // description is filled in after localization so that one template serves every size.
        const std::u16string all = std::u16string(u"xyzw").substr(0, static_cast<std::size_t>(n));
        auto allItem = textItem(all, "");
        allItem["desc"] = LumethFormat(LumethLocalized("All %d components."), {std::to_string(n)});
        items.push_back(std::move(allItem));
        return LumethFilterItems(items, word());
    }

    // Gathers the unfiltered names for code: the built-in identifiers, the uniforms declared in
    // this text, and two names for each gradient the model finds. The model is built from the
    // UTF-8 copy of the source.
    LumethCompletionItems codeCandidates() {
        LumethCompletionItems candidates = LumethGLSLIdents();
        const auto uniforms = LumethUniformItems(text_);
        candidates.insert(candidates.end(), uniforms.begin(), uniforms.end());
        const auto model = LumethShaderModel::modelForSource(std::string_view(sourceUTF8_));
        for (int i = 0; i < model->gradientCount(); ++i) {
            const std::u16string name = utf16FromUTF8(LumethFieldText(model->gradientProps()[i].name));
            // For a gradient called "ramp" the list shows "rampAt(t)" but inserts "rampAt(",
            // leaving the caret where the argument goes.
            candidates.push_back(textItem(name + u"At", name + u"At(t)", "The ramp's colour at t, from 0 to 1.",
                                          name + u"At("));
            candidates.push_back(textItem(name + u"Stops", name + u"Stops", "How many stops the ramp has.",
                                          name + u"Stops"));
        }
        return candidates;
    }

    bool insideBlock() const {
        if (caretLine_ == 0) {
            return false;
        }
        for (std::size_t line = caretLine_; line-- > 0;) {
            std::u16string_view rest;
            switch (blockWalkStep(lineText(line), &rest)) {
                case WalkStep::stopNo:
                    return false;
                case WalkStep::stopYes:
                    return true;
                case WalkStep::carryOn:
                    break;
            }
        }
        return false;
    }

    std::u16string_view lineText(std::size_t line) const {
        return std::u16string_view(text_).substr(lines_[line].first, lines_[line].second - lines_[line].first);
    }

    // Tries the comment contexts from the most specific to the most general, so the order of the
    // checks matters. It may move wordStart_ back, which changes what word() returns from then on.
    LumethCompletionItems comment(std::size_t commentStart) {
        // Joins hyphenated words, so "ease-in" is matched and replaced as a whole. An identifier
        // character must stand before the hyphen, which leaves the minus in "= -2" alone. In code
        // this step is not run, and a hyphen there still separates words.
        while (wordStart_ > commentStart + 1 && text_[wordStart_ - 1] == u'-' && isIdentifier(text_[wordStart_ - 2])) {
            --wordStart_;
            while (wordStart_ > commentStart && isIdentifier(text_[wordStart_ - 1])) {
                --wordStart_;
            }
        }

        if (wordStart_ > lineStart_) {
            const std::size_t marker = wordStart_ - 1;
            const char16_t c = text_[marker];
            // A "#" or "@" with only blanks between it and the slashes starts a directive. The
            // marker is part of both the typed prefix and the replaced range: "// #sli" filters by
            // "#sli". Later in the line the same character has no such role.
            if ((c == u'#' || c == u'@') && marker >= commentStart) {
                bool onlyBlanks = true;
                for (std::size_t i = commentStart; i < marker; ++i) {
                    onlyBlanks = onlyBlanks && LumethIsBlank(text_[i]);
                }
                if (onlyBlanks) {
                    std::u16string typed(1, c);
                    typed += word();
                    return finish(LumethFilterItems(LumethDirectiveKinds(), typed), marker);
                }
            }
        }

        // The length cannot go below zero: a slash is not an identifier character, so the word
        // starts at or after commentStart.
        const std::u16string_view before(text_.data() + commentStart, wordStart_ - commentStart);
        const std::u16string_view trimmedBefore = LumethTrimBlanks(before);
        const bool inBlock = insideBlock();

        if (inBlock) {
            if (before.find(u'=') == std::u16string_view::npos) {
                return keyContext(trimmedBefore, inBlock);
            }
            // The first equals sign splits the line, so a later "==" inside the expression does
            // not disturb the key.
            return valueContext(LumethTrimBlanks(before.substr(0, before.find(u'='))), inBlock);
        }

        if (before.find(u'=') == std::u16string_view::npos) {
            std::size_t end = 0;
            while (end < trimmedBefore.size() && !LumethIsBlank(trimmedBefore[end])) {
                ++end;
            }
            // These two directives take a bare word instead of key=value. The word being typed is
            // not part of trimmedBefore, so the directive name is already complete here.
            const std::u16string_view firstWord = trimmedBefore.substr(0, end);
            if (firstWord == u"#motionblur") {
                return finish(LumethFilterItems(LumethMotionBlurModes(), word()), wordStart_);
            }
            if (firstWord == u"#template") {
                return finish(LumethFilterItems(LumethTemplateTypes(), word()), wordStart_);
            }
        }

        // Must come before the general value check, because a group's value has its own quotes and
        // braces. An empty list still ends the search; only nullopt lets it go on.
        if (auto group = groupContext(before)) {
            return *group;
        }

        if (!trimmedBefore.empty() && trimmedBefore.back() == u'=') {
            // The key is the last blank-separated word before the equals sign: "#slider a=1 b ="
            // gives "b".
            std::u16string_view key = LumethTrimBlanks(trimmedBefore.substr(0, trimmedBefore.size() - 1));
            std::size_t lastBlank = key.size();
            while (lastBlank > 0 && !LumethIsBlank(key[lastBlank - 1])) {
                --lastBlank;
            }
            return valueContext(key.substr(lastBlank), inBlock);
        }
        return keyContext(trimmedBefore, inBlock);
    }

    // Counts quotes and braces between "group=" and the current word to tell the name from the
    // symbol. Returns nullopt when the text is not a group value or the value is already closed.
    std::optional<LumethCompletionItems> groupContext(std::u16string_view before) {
        // No further equals sign may follow, so the match ends once another attribute has been
        // given a value.
        static const RegularExpression pattern(R"(\bgroup\s*=\s*([^=]*)$)");
        const auto match = pattern.firstMatch(before);
        if (!match) {
            return std::nullopt;
        }
        const std::u16string_view tail = match->group(1);
        const auto quotes = static_cast<int>(std::count(tail.begin(), tail.end(), u'"'));
        const bool hasOpen = tail.find(u'{') != std::u16string_view::npos;
        const bool hasClose = tail.find(u'}') != std::u16string_view::npos;
        LumethCompletionItems candidates;
        if (hasOpen && hasClose) {
            return std::nullopt;
        }
        if (hasOpen) {
            // Inside the braces the quote count tells the position: 0 or 1 is the name, 2 is after
            // the name and needs a comma before symbols are offered, 3 is inside the symbol's
            // quotes.
            if (quotes <= 1) {
                candidates = LumethUsedGroupItems(text_);
            } else if (quotes == 2) {
                const std::size_t lastQuote = tail.rfind(u'"');
                if (tail.substr(lastQuote + 1).find(u',') != std::u16string_view::npos) {
                    candidates = LumethGroupSymbols();
                }
            } else if (quotes == 3) {
                candidates = LumethGroupSymbols();
            }
        } else if (quotes <= 1) {
            candidates = LumethUsedGroupItems(text_);
        } else {
            return std::nullopt;
        }
        if (quotes % 2 == 1) {
            // An odd count means a quote is open, and its text may contain blanks, so matching
            // starts after that quote instead of at wordStart_. wordStart_ - before.size() is the
            // comment's start: with that at 2 and the quote at offset 10, `from` is 13.
            const std::size_t from = wordStart_ - before.size() + before.rfind(u'"') + 1;
            const std::u16string_view typed(text_.data() + from, caret_ - from);
            return finish(LumethFilterItems(candidates, typed), from);
        }
        // No quote is open yet, so each item brings its own. Filtering still goes by the name,
        // without the quote.
        for (auto& item : candidates) {
            const auto insert = item.find("insert");
            item["insert"] = "\"" + (insert != item.end() ? insert->second : item["name"]);
        }
        return finish(LumethFilterItems(candidates, word()), wordStart_);
    }

    // Keys with a fixed set of values are answered first, then the two that name a uniform.
    // Outside a block other keys get nothing; inside one the value is an expression and may use
    // built-ins, locals and uniforms.
    LumethCompletionItems valueContext(std::u16string_view key, bool inBlock) {
        const std::string keyUTF8 = utf8FromUTF16(key);
        if (auto values = LumethValueEnumForKey(keyUTF8)) {
            return finish(LumethFilterItems(*values, word()), wordStart_);
        }
        const std::u16string lower = lowercasedText(key);
        if (lower == u"binds" || lower == u"link") {
            return finish(LumethFilterItems(LumethUniformItems(text_), word()), wordStart_);
        }
        if (!inBlock) {
            return {};
        }
        LumethCompletionItems candidates = LumethOSCExprBuiltins();
        std::set<std::u16string> fieldKeys;
        for (const auto& item : LumethOSCFieldKeys()) {
            fieldKeys.insert(lowercasedText(utf16FromUTF8(item.at("name"))));
        }
        std::set<std::u16string> taken;
        // Walks up from the line above the caret, so only locals assigned earlier in the block are
        // offered, nearest first. Setting keys are skipped whatever their case, and a name
        // assigned twice is listed once.
        for (std::size_t line = caretLine_; line-- > 0;) {
            std::u16string_view rest;
            if (blockWalkStep(lineText(line), &rest) != WalkStep::carryOn) {
                break;
            }
            const std::size_t equals = rest.find(u'=');
            if (equals == std::u16string_view::npos) {
                continue;
            }
            const std::u16string name(LumethTrimBlanks(rest.substr(0, equals)));
            if (name.empty() || fieldKeys.count(lowercasedText(name)) || !taken.insert(name).second) {
                continue;
            }
            candidates.push_back(textItem(name, "A local in this block."));
        }
        const auto uniforms = LumethUniformItems(text_);
        candidates.insert(candidates.end(), uniforms.begin(), uniforms.end());
        return finish(LumethFilterItems(candidates, word()), wordStart_);
    }

    // Offers attribute names after a "#" directive and field names inside a block. An ordinary
    // comment gets nothing, so prose does not bring up a list.
    LumethCompletionItems keyContext(std::u16string_view trimmedBefore, bool inBlock) {
        if (startsWith(trimmedBefore, u"#")) {
            return finish(LumethFilterItems(LumethDirectiveAttributeKeys(), word()), wordStart_);
        }
        if (inBlock && !startsWith(trimmedBefore, u"@")) {
            return finish(LumethFilterItems(LumethOSCFieldKeys(), word()), wordStart_);
        }
        return {};
    }

    std::u16string text_;
    std::string sourceUTF8_;
    std::vector<std::pair<std::size_t, std::size_t>> lines_;
    std::size_t caret_ = 0;
    std::size_t lineStart_ = 0;
    // Start of the word being completed; comment() can move it back over hyphens.
    std::size_t wordStart_ = 0;
    std::size_t caretLine_ = 0;
    QVTextRange range_{kQVNotFound, 0};
};

}  // namespace

// Keeps items whose name starts with the typed text, ignoring case and preserving order. Empty
// text keeps everything, even items without a name.
LumethCompletionItems LumethFilterItems(const LumethCompletionItems& items, std::u16string_view typed) {
    if (typed.empty()) {
        return items;
    }
    const std::u16string lowerTyped = lowercasedText(typed);
    LumethCompletionItems kept;
    for (const auto& item : items) {
        const auto name = item.find("name");
        if (name == item.end()) {
            continue;
        }
        const std::u16string lowerName = lowercasedText(utf16FromUTF8(name->second));
        if (startsWith(lowerName, lowerTyped)) {
            kept.push_back(item);
        }
    }
    // A single match that is already typed in full leaves nothing to complete, so the list is
    // dropped. If "sin" and "sinh" both match "sin", both stay.
    if (kept.size() == 1 && lowercasedText(utf16FromUTF8(kept.front().at("name"))) == lowerTyped) {
        return {};
    }
    return kept;
}

// Lists uniform names in order of first appearance, each once. It is a plain text search, so
// declarations inside comments count too.
LumethCompletionItems LumethUniformItems(std::u16string_view source) {
    static const RegularExpression pattern(R"(\buniform\s+\w+\s+([A-Za-z_]\w*))");
    LumethCompletionItems items;
    std::set<std::u16string> seen;
    for (const auto& match : pattern.matches(source)) {
        const std::u16string name(match.group(1));
        if (seen.insert(name).second) {
            items.push_back(textItem(name, "A declared input."));
        }
    }
    return items;
}

// Finds both spellings, group="A" and group={"A", ...}. The inserted text ends with the closing
// quote; the opening one is either typed already or added by groupContext.
LumethCompletionItems LumethUsedGroupItems(std::u16string_view source) {
    static const RegularExpression pattern(R"re(\bgroup\s*=\s*\{?\s*"([^"]+)")re");
    LumethCompletionItems items;
    std::set<std::u16string> seen;
    for (const auto& match : pattern.matches(source)) {
        const std::u16string name(match.group(1));
        if (name.empty() || !seen.insert(name).second) {
            continue;
        }
        items.push_back(textItem(name, name, "A group this shader already uses.", name + u"\""));
    }
    return items;
}

LumethCompletionItems LumethDirectiveCompletions(std::string_view source, std::int64_t caret,
                                                 QVTextRange* replaceRange) {
    // Reset before any early return, so a caller gets "not found" whenever the list is empty.
    if (replaceRange) {
        *replaceRange = QVTextRange{kQVNotFound, 0};
    }
    if (source.empty()) {
        return {};
    }
    Completer completer(utf16FromUTF8(source), std::string(source));
    // A negative caret becomes 0 before the unsigned cast; cast directly it would turn into a huge
    // value and land at the end of the text.
    auto items = completer.run(static_cast<std::size_t>(std::max<std::int64_t>(caret, 0)));
    if (replaceRange && !items.empty()) {
        *replaceRange = completer.range();
    }
    return items;
}

}  // namespace vantrel

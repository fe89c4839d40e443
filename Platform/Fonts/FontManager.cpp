/*
 * Answers font queries by asking fontconfig afresh on each call and copying the results into plain
 * strings. Lookups by name or family go through listFonts, which lists the installed fonts
 * matching one property; the system font instead goes through fontconfig's best-match search. Both
 * paths initialise the library first. Patterns and sets are held by unique_ptr with the deleters
 * below, so early returns free them too.
 */
#include "Platform/Fonts/FontManager.hpp"

#include <algorithm>
#include <fontconfig/fontconfig.h>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>

namespace vantrel::FontManager {

namespace {

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};

// fontconfig's default configuration is process-wide; initialise it once.
void ensureInitialised() {
    static std::once_flag once;
    std::call_once(once, [] { FcInit(); });
}

// Takes the first value when a property has several. The string belongs to the pattern, so it is
// copied before the pattern is freed.
std::optional<std::string> stringProperty(FcPattern* pattern, const char* object) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || value == nullptr) {
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(value));
}

// A failed lookup leaves `value` alone, so a missing property, or one of another type, gives the
// fallback.
int intProperty(FcPattern* pattern, const char* object, int fallback) {
    int value = fallback;
    FcPatternGetInteger(pattern, object, 0, &value);
    return value;
}

// The installed fonts whose `object` property equals `value` (every font for no object).
std::unique_ptr<FcFontSet, FontSetDeleter> listFonts(const char* object, const std::string& value) {
    ensureInitialised();
    std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
    // An empty pattern matches every font, which is how the family listing gets them all.
    if (object != nullptr) {
        FcPatternAddString(pattern.get(), object, reinterpret_cast<const FcChar8*>(value.c_str()));
    }
    // Listed fonts carry only the properties named here, so a helper that reads another one needs
    // it added to this list. The null ends the variable arguments.
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(
        FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_POSTSCRIPT_NAME, FC_FULLNAME, FC_WEIGHT, FC_SLANT, FC_FILE, FC_INDEX,
                         nullptr));
    return std::unique_ptr<FcFontSet, FontSetDeleter>(FcFontList(nullptr, pattern.get(), objects.get()));
}

}  // namespace

std::vector<std::string> availableFontFamilies() {
    // The set both sorts the names and drops repeats, since a family usually has several fonts.
    std::set<std::string> families;
    auto fonts = listFonts(nullptr, "");
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        if (auto family = stringProperty(fonts->fonts[i], FC_FAMILY)) {
            families.insert(*family);
        }
    }
    return {families.begin(), families.end()};
}

std::optional<FontDescription> fontNamed(const std::string& name) {
    if (name.empty()) {
        return std::nullopt;
    }
    // The full name is tried only when no installed font has this PostScript name.
    for (const char* object : {FC_POSTSCRIPT_NAME, FC_FULLNAME}) {
        auto fonts = listFonts(object, name);
        if (fonts && fonts->nfont > 0) {
            FcPattern* font = fonts->fonts[0];
            // Missing names fall back in turn: the PostScript name to the requested one, and the
            // full name to the PostScript name.
            const std::string postScriptName = stringProperty(font, FC_POSTSCRIPT_NAME).value_or(name);
            return FontDescription{stringProperty(font, FC_FAMILY).value_or(""), postScriptName,
                                   stringProperty(font, FC_FULLNAME).value_or(postScriptName),
                                   stringProperty(font, FC_STYLE).value_or("Regular")};
        }
    }
    return std::nullopt;
}

std::vector<FontFace> availableMembers(const std::string& familyName) {
    struct Member {
        int weight;
        int slant;
        FontFace face;
    };
    std::vector<Member> members;
    std::set<std::string> seen;
    auto fonts = listFonts(FC_FAMILY, familyName);
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcPattern* font = fonts->fonts[i];
        auto postScriptName = stringProperty(font, FC_POSTSCRIPT_NAME);
        // Faces are identified by PostScript name, so a font without one is skipped and a second
        // file with the same name is dropped.
        if (!postScriptName || !seen.insert(*postScriptName).second) {
            continue;
        }
        members.push_back({intProperty(font, FC_WEIGHT, FC_WEIGHT_REGULAR), intProperty(font, FC_SLANT, FC_SLANT_ROMAN),
                           FontFace{*postScriptName, stringProperty(font, FC_STYLE).value_or("Regular")}});
    }
    // Weight decides before slant: Regular (80, 0) comes before Regular Italic (80, 100), and both
    // before Bold (200, 0). The face name settles ties, so the order does not depend on the
    // listing.
    std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
        return std::tie(a.weight, a.slant, a.face.faceName) < std::tie(b.weight, b.slant, b.face.faceName);
    });
    std::vector<FontFace> faces;
    for (auto& member : members) {
        faces.push_back(std::move(member.face));
    }
    return faces;
}

std::optional<FontFile> fontFile(const std::string& name) {
    if (name.empty()) {
        return std::nullopt;
    }
    for (const char* object : {FC_POSTSCRIPT_NAME, FC_FULLNAME}) {
        auto fonts = listFonts(object, name);
        // Goes on past a match without a file path, and tries the full name if none has one.
        for (int i = 0; fonts && i < fonts->nfont; ++i) {
            if (auto path = stringProperty(fonts->fonts[i], FC_FILE)) {
                return FontFile{*path, intProperty(fonts->fonts[i], FC_INDEX, 0)};
            }
        }
    }
    return std::nullopt;
}

std::optional<FontFile> systemFontFile() {
    ensureInitialised();
    std::unique_ptr<FcPattern, PatternDeleter> pattern(FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif")));
    // Both substitutions must come before the match: the first applies the configured aliases for
    // the generic name, the second fills in properties left unset.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    std::unique_ptr<FcPattern, PatternDeleter> match(FcFontMatch(nullptr, pattern.get(), &result));
    if (!match) {
        return std::nullopt;
    }
    auto path = stringProperty(match.get(), FC_FILE);
    if (!path) {
        return std::nullopt;
    }
    // The index matters for collection files, where one path holds several faces.
    return FontFile{*path, intProperty(match.get(), FC_INDEX, 0)};
}

}  // namespace vantrel::FontManager

#pragma once

#include "Vantrel_Quen_FCP/Captions/TextStyleSettings.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLBuilder.hpp"
#include "Vantrel_Quen_FCP/Templates/CaptionTemplate.hpp"

#include <set>
#include <string>
#include <vector>

namespace vantrel {

class AudioModel;
class TemplatePublishedParamsStore;

// What titles carry of their template: which template and text style titles use, the template's
// published parameters as name/key/value entries, and the outline and drop-shadow attributes of
// the text style. Everything is read afresh from the model and the parameter store. Main thread.
namespace TitleParameters {

// The host's Subtitle title for the import type `subtitles`, else the selected template.
CaptionTemplate activeTitleTemplate(const AudioModel& model);
// The Subtitle title's own text style for `subtitles`, else the model's text style.
TextStyleSettings activeTextStyle(const AudioModel& model, const TemplatePublishedParamsStore& store);
// The Subtitle title's font, size and colour parameters for `subtitles` (they reach the titles
// through its text style); empty otherwise.
std::set<std::string> excludedParamKeys(const AudioModel& model);
// The Subtitle title's text style from its stored parameters: width 100, position 50, and the font,
// size and colour its parameters give ("HelveticaNeue", 100 and white without them).
TextStyleSettings subtitleDefaultTextStyle(const TemplatePublishedParamsStore& store);

// The active template's parameters in use, as (name, key, value) entries, and its text size.
std::vector<FCPXMLBuilder::PublishedParamEntry> publishedParamEntries(const AudioModel& model,
                                                                      const TemplatePublishedParamsStore& store);
// The stroke and shadow attributes of enabled outline and drop-shadow groups, each with a
// leading space; empty when nothing applies.
std::string outlineAndShadowAttributes(const AudioModel& model, const TemplatePublishedParamsStore& store);
// outlineAndShadowAttributes, then ` bold="1" lineSpacing="22"` for subtitles.
std::string titleTextStyleAttributes(const AudioModel& model, const TemplatePublishedParamsStore& store);

}  // namespace TitleParameters

}  // namespace vantrel

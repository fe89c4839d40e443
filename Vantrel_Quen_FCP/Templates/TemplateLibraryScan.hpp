#pragma once

#include "Vantrel_Quen_FCP/CaptionData/CaptionTemplate.hpp"
#include "Vantrel_Quen_FCP/CaptionData/TemplateFolders.hpp"

#include <vector>

namespace vantrel {

class TemplatePublishedParamsStore;

// Builds the caption tool's template catalogue from disk, in this order: the maker folder's
// templates (each subfolder N holding "N.moti", in the order the folder lists them; symbolic links
// followed), the host's "Basic Title", then the custom templates given whose file still exists
// (with their per-word fields refreshed from the file when its key path changed). The catalogue
// is never empty.
//
// The text ozml of every maker template goes to the parameter store in one write: at once when
// called on the main thread, else queued on the main queue. Never fails; a missing folder or a
// malformed template only leaves entries or fields out. Any thread; nothing is cached.
std::vector<CaptionTemplate> scanLibrary(const std::vector<CaptionTemplate>& customTemplates,
                                         const TemplateFolders& folders, TemplatePublishedParamsStore& store);

}  // namespace vantrel

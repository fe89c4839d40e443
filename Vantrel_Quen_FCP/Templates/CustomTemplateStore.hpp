#pragma once

#include "Vantrel_Quen_FCP/CaptionData/CaptionTemplate.hpp"

#include <string>
#include <vector>

namespace vantrel {

// The templates the user imported, in the order they were added, kept in "custom_templates.json".
// Read once at creation; every change re-reads the file and applies itself to what is there, so
// two processes keep each other's imports. An entry that cannot be read is left out and the
// damaged file kept aside before the next write (see JSONFileStore). Main thread only.
class CustomTemplateStore {
public:
    static constexpr const char* filename = "custom_templates.json";

    static CustomTemplateStore& shared();
    CustomTemplateStore();

    // Readable; a caller that changes it saves through add or remove.
    std::vector<CaptionTemplate> templates;

    // Appends the template and saves, unless one with the same id is stored (then nothing changes,
    // not even the stored entry's other fields).
    void add(const CaptionTemplate& entry);
    // Removes every template with the id and saves.
    void remove(const std::string& id);
};

}  // namespace vantrel

#pragma once

#include "Platform/Foundation/Observable.hpp"

#include <cstdint>
#include <map>
#include <string>

namespace vantrel {

// The version of each community template installed on this machine, by template id, kept in
// "installed_template_versions.json". Read once at creation; every change re-reads the file and
// applies itself to what is there (see JSONFileStore). Main thread only.
class InstalledTemplateVersions {
public:
    static constexpr const char* filename = "installed_template_versions.json";

    static InstalledTemplateVersions& shared();
    InstalledTemplateVersions();

    Observable<std::map<std::string, std::int64_t>> versions;

    // Records the version (lower or higher than before) and saves.
    void setVersion(std::int64_t version, const std::string& templateID);
};

}  // namespace vantrel

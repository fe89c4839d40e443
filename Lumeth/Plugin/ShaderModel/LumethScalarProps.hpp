#pragma once

#include "Lumeth/Plugin/ShaderModel/LumethShaderRecords.hpp"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// The scalar-family pass of the shader model build. Pure functions; any thread.

// A uniform declared inside a `#slots` body, while a model is built.
struct LumethSlotBinding {
    std::int32_t groupIndex = 0;
    std::int32_t max = 0;
    char groupName[48] = {};
};

// The scalar-family controls of a source, with their pool layout.
struct LumethScalarParse {
    std::vector<LumethScalarProp> records;
    int poolIndexEnd = 0;  // the pool index after the last record
    bool truncated = false;
};

// Reads every scalar-family directive of `source` in order; pool entries start at `poolIndexStart`
// (the entries the colours use). Stops at 64 records or the 96-entry pool, setting `truncated`.
LumethScalarParse LumethParseScalarProps(std::u16string_view source,
                                         const std::map<std::string, LumethSlotBinding>& bindings,
                                         int poolIndexStart);

}  // namespace vantrel

#pragma once

#include <string>
#include <vector>

namespace vantrel {

// What the kit's expressions may use, as reference text for people and for the AI agent: the
// lane-link references that make a lane follow another instance's lane (QVLinkResolve) and the
// variables, members and functions of the control expression language (QVLinkExpr).

struct QVExprCatalogFunction {
    const char* name;
    const char* signature;
    const char* summary;
};

// Every function QVLinkExpr compiles, with its signature and what it does, in reading order.
const std::vector<QVExprCatalogFunction>& QVExprCatalogFunctions();

// The whole catalogue as markdown: lane links, then the control language's variables, members
// and functions, each with its signature.
std::string QVExprCatalogMarkdown();

}  // namespace vantrel

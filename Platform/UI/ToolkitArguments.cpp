/*
 * Tells, from the argument list alone, how many entries a toolkit option takes up, so that a
 * caller can step over it.
 */
#include "Platform/UI/ToolkitArguments.hpp"

#include <set>

namespace vantrel {

std::size_t toolkitOptionLength(const std::vector<std::string>& arguments, std::size_t index) {
    // The toolkit's options that take a value; its other single-dash options are flags.
    static const std::set<std::string> optionsWithValue = {
        "-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry", "-qwindowicon",
        "-qwindowtitle", "-session", "-display", "-geometry", "-style", "-stylesheet", "-name", "-title"};
    if (index >= arguments.size()) {
        return 0;
    }
    const std::string& argument = arguments[index];
    // A lone "-" and options with a double dash are not the toolkit's.
    if (argument.size() < 2 || argument[0] != '-' || argument[1] == '-' || argument == "-h") {
        return 0;
    }
    // "-platform" with "offscreen" after it gives 2, but 1 as the last argument.
    return optionsWithValue.count(argument) != 0 && index + 1 < arguments.size() ? 2 : 1;
}

}  // namespace vantrel

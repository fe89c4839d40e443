#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vantrel {

// The toolkit's own command-line options ("-platform offscreen", "-geometry +0+0", "-reverse" and
// the like), which a program's parser leaves in its argument list for QApplication to take. They
// start with a single dash; "-h" is a program's help, not one of them.
//
// How many arguments, starting at `index`, form one toolkit option: 0 when arguments[index] is not
// one, 2 for an option followed by its value, 1 otherwise (also for an option whose value is missing).
std::size_t toolkitOptionLength(const std::vector<std::string>& arguments, std::size_t index);

}  // namespace vantrel

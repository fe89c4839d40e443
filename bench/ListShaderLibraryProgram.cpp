// bench-list-shader-library: lists a shader library folder the way the browser does when the
// library changed (every entry read, newest first), and nothing else; the whole-process side of
// the library listing benchmark, whose peak memory the benchmark reads.
//
//   bench-list-shader-library FOLDER

#include <cstdio>

#include "Lumeth/Plugin/Library/LumethLocalCatalog.hpp"
#include "Platform/Foundation/UserDefaults.hpp"

int main(int argc, char** argv) {
    using namespace vantrel;
    if (argc != 2) {
        std::fputs("usage: bench-list-shader-library FOLDER\n", stderr);
        return 2;
    }
    // The favourites are not read by a listing; a settings domain of the folder's own keeps the
    // user's settings out of it.
    UserDefaults defaults("com.vantrel.bench", argv[1]);
    LumethLocalCatalog catalog(argv[1], defaults);
    std::printf("%zu entries\n", catalog.entries().size());
    return 0;
}

// The search signatures of the build with the plain indirect jumps.
#include <cstdio>

#include "tests/engine/search/positions/signature.h"

int main() {
    for (const std::string& line : search_positions::search_signatures())
        std::printf("%s\n", line.c_str());
    return 0;
}

// A search's signature on the position test set: nodes, instructions, the
// move found and a hash of the engine segment afterwards, for fixed
// positions and depths through think. The same numbers must come out of
// the build whose indirect jumps give up the native frames.
#pragma once

#include <string>
#include <vector>

namespace search_positions {

std::vector<std::string> search_signatures();

}  // namespace search_positions

// The tail form of the indirect jumps (native frames kept alive) and the
// plain form (the runner carries every return) give the same search.
#include <cstdio>

#include "tests/engine/search/positions/position_fixture.h"
#include "tests/engine/search/positions/signature.h"

namespace search_positions {
namespace {

TEST(SearchSignature, PlainAndTailIndirectJumpsGiveTheSameSearch) {
    std::vector<std::string> tail = search_signatures();
    std::vector<std::string> plain;
    FILE* p = popen(DOVEK3_PLAIN_SIGNATURE, "r");
    ASSERT_NE(p, nullptr);
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        plain.push_back(s);
    }
    ASSERT_EQ(pclose(p), 0);
    ASSERT_EQ(tail.size(), 5u);
    EXPECT_EQ(plain, tail);
    for (const std::string& s : tail)
        EXPECT_NE(s.find(": 0 nodes"), std::string::npos) << s;
}

}  // namespace
}  // namespace search_positions

// The Hardware profiles throttle a real search: five programs at once,
// one per throttled profile, each searching 10 s; the instructions of the
// verification line over the final info line's time lie within 2% below
// the profile's rate (only the upper bound under the sanitizers).
#include <memory>

#include "tests/frontend/search/play_session.h"

namespace {

using namespace play;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

TEST(PlayThrottle, FiveProfilesHoldTheirRates) {
    struct profile {
        const char* name;
        double rate;
    } profiles[] = {{"486DX-33", 14574500},
                    {"486DX2-66", 29149000},
                    {"Pentium-90", 64375000},
                    {"Pentium-133", 64375000.0 * 133 / 90},
                    {"Pentium-200", 64375000.0 * 200 / 90}};
    const char* fen = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 1";
    std::vector<std::unique_ptr<session>> sessions;
    for (const profile& p : profiles) {
        sessions.push_back(std::make_unique<session>());
        session& s = *sessions.back();
        s.env["DOVEK3_VERIF"] = "1";
        start_engine(s);
        s.send(std::string("setoption name Hardware value ") + p.name);
        s.send("isready");
        s.until("readyok");
        s.send(position_of(fen));
    }
    for (auto& s : sessions)
        s->send("go movetime 10000");
    for (size_t i = 0; i < sessions.size(); ++i) {
        SCOPED_TRACE(profiles[i].name);
        answer a = read_answer(*sessions[i], now_seconds(), 30);
        ASSERT_GE(a.lines.size(), 3u);
        const std::string& verif = a.lines[a.lines.size() - 2];
        ASSERT_TRUE(starts_with(verif, "info string verif coup")) << verif;
        const std::string& final_line = a.lines[a.lines.size() - 3];
        double seconds = double(number_after(final_line, "time")) / 1000;
        double instructions = double(number_after(verif, "instructions"));
        ASSERT_GT(seconds, 9);
        double rate = instructions / seconds;
        EXPECT_LE(rate, profiles[i].rate * 1.01) << rate;  // the last slice and the clock reads
        if (!sanitized) {
            EXPECT_GE(rate, profiles[i].rate * 0.98) << rate;
        }
        sessions[i]->finish();
    }
}

}  // namespace

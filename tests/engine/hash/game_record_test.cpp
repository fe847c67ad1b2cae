// The game record through the engine's commands, as the front end plays a
// game: each move through command 02 against the front end's rules board,
// the take-backs of command 03, the replays of 07 + 02, refused moves, the
// 400-ply limit and the engine's own move forms from play_engine_move.
#include "tests/engine/board/board_fixture.h"
#include "tests/engine/hash/game_fixture.h"
#include "uci/sync.h"

namespace hash_test {
namespace {

static_assert(engine_game_capacity == game_record_plies,
              "the front end sends no more plies than the engine's record holds");

class GameRecord : public ::testing::Test {
protected:
    void SetUp() override { cmdtest::load_engine(); }
};

// The promotion choice the front end sends with command 02.
uint8_t promotion_code(int promotion) {
    switch (promotion) {
    case knight: return 0x41;
    case bishop: return 0x40;
    case rook: return 0x01;
    default: return 0x00;
    }
}

uint8_t engine_code(const rules_board& b, int sq) { return position_setup::board_code(b.squares[sq], sq); }

uint32_t key_of(const rules_board& b) {
    uint32_t key = 0;
    for (int s = 0; s < 64; ++s)
        if (b.squares[s])
            key ^= board_test::square_key_model(engine_code(b, s), board_test::pointer_of(s));
    return key;
}

uint8_t rights_of(const rules_board& b) {
    return uint8_t((b.castling & castle_white_short ? 0x20 : 0) | (b.castling & castle_white_long ? 0x08 : 0) |
                   (b.castling & castle_black_short ? 0x10 : 0) | (b.castling & castle_black_long ? 0x04 : 0));
}

// The flags the engine records for a move of b: the captured piece's code,
// en passant, double step or castling, the promotion choice with bit 7.
uint8_t flags_of(const rules_board& b, packed_move m) {
    int piece = std::abs(b.squares[m.from]);
    uint8_t cl = b.squares[m.to] ? engine_code(b, m.to) : 0;
    if (piece == pawn && m.to == b.ep_square)
        cl = 0x40;
    else if (piece == pawn && std::abs(m.to - m.from) == 16)
        cl = 0x41;
    else if (piece == king && std::abs(m.to - m.from) == 2)
        cl = 0x01;
    if (m.promotion)
        cl = uint8_t(cl | promotion_code(m.promotion) | 0x80);
    return cl;
}

uint8_t mailbox_code_of_mover(const rules_board& b, packed_move m) {
    static const uint8_t codes[7] = {0, 0x10, 0x12, 0x14, 0x18, 0x1A, 0x1E};
    int v = b.squares[m.from];
    return uint8_t(codes[std::abs(v)] + (v < 0 ? 0x10 : 0));
}

// The engine's position against board n of a game.
void expect_position(const game_line& g, int n) {
    const rules_board& b = g.boards[n];
    SCOPED_TRACE("ply " + std::to_string(n));
    EXPECT_TRUE(engine_board_matches(b));
    EXPECT_EQ(ds8(side_to_move_byte), b.side ? white_to_move : black_to_move);
    int own = -1, other = -1;
    for (int s = 0; s < 64; ++s) {
        if (b.squares[s] == (b.side ? king : -king))
            own = s;
        if (b.squares[s] == (b.side ? -king : king))
            other = s;
    }
    EXPECT_EQ(ds16(king_squares), board_test::pointer_of(own));
    EXPECT_EQ(ds16(king_squares + 2), board_test::pointer_of(other));
    EXPECT_EQ(ds8(castling_rights), rights_of(b));
    EXPECT_EQ(ds16(game_ply), n);
    EXPECT_EQ(ds16(last_irreversible_ply), g.last_irreversible[n]);
    EXPECT_EQ(ds32(uint16_t(game_keys + 4 * n)), key_of(b));
    EXPECT_EQ(ds32(position_key), key_of(b));
}

void set_up(const rules_board& start, bool start_position) {
    ASSERT_EQ(cmdtest::command(0x00), 0);
    if (!start_position) {
        ASSERT_EQ(set_position(start), 0);
    }
    ASSERT_EQ(cmdtest::command(0x07), 0);
}

int play(packed_move m) {
    ds8(mailbox_move) = m.from;
    ds8(mailbox_move + 1) = m.to;
    ds8(mailbox_move_flags) = promotion_code(m.promotion);
    return cmdtest::command(0x02);
}

struct game_case {
    const char* fen;  // nullptr: the start position
    const char* moves;
    const char* refused;  // a move the rules refuse at the end, or nullptr
};

const char* const start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

const game_case games[] = {
    // Castling: White short and Black long, then White long and Black short.
    {nullptr, "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1 d7d6 d2d3 c8g4 b1c3 d8d7 c1e3 e8c8", nullptr},
    {nullptr, "d2d4 d7d5 b1c3 b8c6 c1f4 c8f5 d1d2 d8d7 e1c1 e7e6 g2g3 g8f6 f1g2 f8e7 g1f3 e8g8", nullptr},
    // En passant by White, a double step not taken, en passant by Black.
    {nullptr, "e2e4 a7a6 e4e5 d7d5 e5d6 c7c5 a2a3 c5c4 b2b4 c4b3", nullptr},
    // Promotions by push and by capture to queen, rook, bishop and knight.
    {"4k3/PP4PP/8/8/8/8/8/4K3 w - - 0 1", "a7a8q e8d7 b7b8r d7e6 g7g8b e6f5 h7h8n", nullptr},
    {"4k3/8/8/8/8/8/pp4pp/4K3 b - - 0 1", "a2a1q e1d2 b2b1r d2e3 g2g1b e3f4 h2h1n", nullptr},
    {"rb4br/1PP2PP1/8/3k4/8/8/8/4K3 w - - 0 1", "b7a8q d5e6 c7b8r e6e5 g7h8b e5f4 f7g8n", nullptr},
    {"4K3/8/8/8/3k4/8/1pp2pp1/RB4BR b - - 0 1", "b2a1q e8e7 c2b1r e7e6 g2h1b e6f5 f2g1n", nullptr},
    // A rook captured on each home square by a different piece, another
    // rook of that side reaching the corner, and castling there refused.
    {"r3k2r/8/8/8/8/8/6b1/R3K2R b KQkq - 0 1", "g2h1 a1a2 e8d8 a2h2 d8e8 h2h1 e8d8", "e1g1"},
    {"r3k2r/8/8/8/3b4/8/8/R3K2R b KQkq - 0 1", "d4a1 h1h2 e8d8 h2a2 d8e8 a2a1 e8d8", "e1c1"},
    {"r3k2r/8/8/3B4/8/8/8/R3K2R w KQkq - 0 1", "d5a8 h8h7 a1a2 h7a7 a2a3 a7a8 a3a4", "e8c8"},
    {"r3k2r/8/8/8/8/5N2/8/R3K2R w KQkq - 0 1", "f3g5 a8a7 g5f7 a7b7 f7h8 b7h7 h8f7 h7h8 a1a2", "e8g8"},
    // The same after a capture-promotion onto the corner.
    {"r3k2r/1P6/8/8/8/8/8/4K3 w kq - 0 1", "b7a8n h8h7 a8b6 h7a7 b6c4 a7a8 c4d2", "e8c8"},
    // A king walk that loses the rights.
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1f1 e8d8 f1e1 d8e8 a1b1", "e8c8"},
    // Black to move with an en passant square, taken at once.
    {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3", "d4e3 d2e3 e7e5", nullptr},
    // A 60-ply game.
    {nullptr,
     "e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6 c1e3 e7e5 d4b3 c8e6 f2f3 f8e7 d1d2 e8g8 "
     "e1c1 b8d7 g2g4 b7b5 g4g5 b5b4 c3e2 f6e8 f3f4 a6a5 f4f5 a5a4 b3d4 e5d4 e2d4 b4b3 c1b1 b3c2 "
     "d4c2 e6b3 a2b3 a4b3 c2a3 e7g5 e3g5 d8g5 d2g5 a8a3 b2a3 d7c5 g5e7 c5e4 e7e8 f8e8 f1b5 e8e5 "
     "h2h3 g7g6 f5g6 h7g6 h3h4 g8g7",
     nullptr},
};

TEST(GameCases, AreLegalOnTheRulesBoard) {
    for (const game_case& c : games) {
        game_line g(cmdtest::parse_fen(c.fen ? c.fen : start), c.moves);
        if (c.refused) {
            EXPECT_EQ(legal_move(g.boards.back(), c.refused).from, 255) << c.refused;
        }
    }
    game_line long_game(cmdtest::parse_fen(start), games[std::size(games) - 1].moves);
    EXPECT_EQ(long_game.plies(), 60);
}

TEST_F(GameRecord, MovesTakeBacksAndReplaysFollowTheRules) {
    for (const game_case& c : games) {
        SCOPED_TRACE(std::string(c.fen ? c.fen : "startpos") + " " + c.moves);
        game_line g(cmdtest::parse_fen(c.fen ? c.fen : start), c.moves);
        set_up(g.boards[0], c.fen == nullptr);
        expect_position(g, 0);
        for (int n = 1; n <= g.plies(); ++n) {
            packed_move m = g.moves[n - 1];
            const rules_board& before = g.boards[n - 1];
            ASSERT_EQ(play(m), 0) << "move " << n;
            expect_position(g, n);
            uint8_t flags = flags_of(before, m);
            const uint8_t* e = &ds8(uint16_t(recorded_moves + 4 * n));
            EXPECT_EQ(e[0], m.from);
            EXPECT_EQ(e[1], m.to);
            EXPECT_EQ(e[2], flags) << "move " << n;
            EXPECT_EQ(e[3], mailbox_code_of_mover(before, m));
            EXPECT_EQ(ds8(mailbox_move), m.from);
            EXPECT_EQ(ds8(mailbox_move + 1), m.to);
            EXPECT_EQ(ds8(mailbox_move_flags), flags);
        }
        if (c.refused) {
            packed_move m{uint8_t((c.refused[0] - 'a') + 8 * (c.refused[1] - '1')),
                          uint8_t((c.refused[2] - 'a') + 8 * (c.refused[3] - '1')), 0};
            EXPECT_EQ(play(m), 1) << c.refused;
            expect_position(g, g.plies());
        }
        // Back ply by ply with command 03, then forward again as the front
        // end replays: 07 and 02 for each move. The take-backs rewrite
        // neither the moves nor the keys of the record.
        std::vector<uint8_t> record(&ds8(recorded_moves), &ds8(recorded_moves) + 8 * 401);
        for (int n = g.plies() - 1; n >= 0; --n) {
            ASSERT_EQ(cmdtest::command(0x03), 0);
            expect_position(g, n);
            EXPECT_EQ(std::memcmp(record.data(), &ds8(recorded_moves), record.size()), 0);
        }
        EXPECT_EQ(cmdtest::command(0x03), 1);
        expect_position(g, 0);
        ASSERT_EQ(cmdtest::command(0x07), 0);
        for (int n = 1; n <= g.plies(); ++n)
            ASSERT_EQ(play(g.moves[n - 1]), 0);
        expect_position(g, g.plies());
    }
}

TEST_F(GameRecord, RefusedMovesChangeNothing) {
    struct {
        const char* fen;
        const char* move;
    } cases[] = {
        {"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "e2c3"},    // a pinned knight
        {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "e2d3"},    // a pinned bishop off the line
        {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1d1"},      // the king into check
        {"4k3/8/8/8/8/8/8/r3K2R w K - 0 1", "e1g1"},      // castling out of check
        {"4k3/8/8/8/8/8/5r2/4K2R w K - 0 1", "e1g1"},     // castling through check
        {"4k3/8/8/8/8/8/6r1/4K2R w K - 0 1", "e1g1"},     // castling into check
        {start, "e3e4"},                                   // an empty from-square
        {start, "e7e5"},                                   // an opponent's piece
        {start, "f1c4"},                                   // a blocked line
        {start, "a1a1"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move);
        rules_board b = cmdtest::parse_fen(c.fen);
        packed_move m{uint8_t((c.move[0] - 'a') + 8 * (c.move[1] - '1')),
                      uint8_t((c.move[2] - 'a') + 8 * (c.move[3] - '1')), 0};
        packed_move legal[rules_legal_capacity];
        int n = rules_generate_legal(b, legal);
        bool is_legal = false;
        for (int i = 0; i < n; ++i)
            is_legal |= legal[i].from == m.from && legal[i].to == m.to;
        if (is_legal)
            continue;  // a case that is legal after all is no refusal case
        set_up(b, false);
        std::vector<uint8_t> before(engine_ds(), engine_ds() + 0x10000);
        EXPECT_EQ(play(m), 1);
        game_line g(b, "");
        expect_position(g, 0);
        for (uint16_t o : {uint16_t(recorded_moves + 4), game_keys, uint16_t(game_keys + 4)})
            EXPECT_EQ(ds32(o), load32(&before[o]));
        // The mailbox move fields as the host wrote them.
        EXPECT_EQ(ds8(mailbox_move), m.from);
        EXPECT_EQ(ds8(mailbox_move + 1), m.to);
        EXPECT_EQ(ds8(mailbox_move_flags), 0);
    }
}

TEST_F(GameRecord, TheRecordHoldsFourHundredPlies) {
    std::string moves;
    for (int i = 0; i < 100; ++i)
        moves += "g1f3 g8f6 f3g1 f6g8 ";
    game_line g(cmdtest::parse_fen(start), moves);
    ASSERT_EQ(g.plies(), 400);
    set_up(g.boards[0], true);
    for (int n = 1; n <= 400; ++n)
        ASSERT_EQ(play(g.moves[n - 1]), 0) << n;
    uint32_t next_key = ds32(hash_segment_table);
    uint16_t last_move = ds16(mailbox_move);
    EXPECT_EQ(play(g.moves[0]), 1);  // the 401st ply
    expect_position(g, 400);
    EXPECT_EQ(ds8(mailbox_move), g.moves[0].from);  // not written by the engine
    EXPECT_NE(ds16(mailbox_move), last_move);
    EXPECT_EQ(ds32(hash_segment_table), next_key);
    EXPECT_EQ(ds32(game_keys), key_of(g.boards[0]));
}

// Command 0Bh, which the front end sends after every move: result 1
// exactly when the position stands for the third time.
TEST_F(GameRecord, GameStatusReportsTheThirdOccurrence) {
    game_line g(cmdtest::parse_fen(start),
                "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8 e2e4 b8c6 g1f3 c6b8 f3g1 b8c6 g1f3 c6b8 f3g1");
    set_up(g.boards[0], true);
    for (int n = 1; n <= g.plies(); ++n) {
        ASSERT_EQ(play(g.moves[n - 1]), 0);
        EXPECT_EQ(cmdtest::command(0x0B), occurrences(g, n) >= 3 ? 1 : 0) << "ply " << n;
    }
}

// The castling masks of the move generation's table against the rights
// that compute_castling_rights takes away when a home square is empty.
TEST_F(GameRecord, CastlingMasksAgreeWithComputeCastlingRights) {
    bool written = false;
    for (int s = 0; s < 64; ++s)
        written |= ds16(uint16_t(castling_mask_table + board_test::pointer_of(s))) != 0;
    ASSERT_TRUE(written) << "castling_mask_table is empty in the image";
    for (int s = 0; s < 64; ++s) {
        uint16_t p = board_test::pointer_of(s);
        cmdtest::command(0x00);
        put_ds16(p, 0);  // the square's piece gone
        routine_result r = call_routine(compute_castling_rights);
        ASSERT_EQ(r.outcome, 0);
        uint8_t mask = ds8(uint16_t(castling_mask_table + p));
        EXPECT_EQ(uint8_t(mask | 0xC3), uint8_t(0xC3 | (r.cpu.eax & 0xFF))) << s;
        EXPECT_EQ(mask & 0xC3, 0xC3) << s;
    }
}

// record_game_move on a ply made by hand: the ply-0 fields, both squares'
// castling masks, the key, the irreversible ply and the side flipped.
TEST_F(GameRecord, RecordingAPlyTakesTheRightsOfBothSquares) {
    // The masks of the home squares written here: the test does not
    // depend on the move generation's table.
    for (int s = 0; s < 64; ++s)
        put_ds16(uint16_t(castling_mask_table + board_test::pointer_of(s)), 0x80FF);
    const std::pair<int, uint8_t> homes[6] = {{0, 0xF7}, {4, 0xD7}, {7, 0xDF},
                                             {56, 0xFB}, {60, 0xEB}, {63, 0xEF}};
    for (auto [s, m] : homes)
        ds8(uint16_t(castling_mask_table + board_test::pointer_of(s))) = m;
    struct {
        int from, to;
        uint8_t moved, cl;
        uint8_t rights_after;
        bool irreversible;
    } cases[] = {
        {49, 56, 0x1C, 0x2A, 0x38, true},   // a queen takes the rook on a8
        {46, 63, 0x16, 0x2A, 0x2C, true},   // a knight takes the rook on h8
        {4, 5, 0x1E, 0x00, 0x14, false},  // the white king steps: both white rights
        {21, 22, 0x16, 0x00, 0x3C, false},  // a knight move
        {12, 28, 0x10, 0x41, 0x3C, true},   // a double step
        {12, 20, 0x12, 0x00, 0x3C, true},   // a single push: a pawn
        {7, 15, 0x1A, 0x00, 0x1C, false},   // the h1 rook leaves
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.from);
        cmdtest::command(0x00);
        put_ds16(game_ply, 7);
        put_ds16(last_irreversible_ply, 3);
        ds8(castling_rights) = 0x3C;
        put_ds16(ply_moved_piece, c.moved);
        put_ds32(position_key + 4, 0xDEADBEEF);
        uint16_t kings = ds16(king_squares), other = ds16(king_squares + 2);
        routine_call in;
        in.esi = board_test::pointer_of(c.from);
        in.edi = board_test::pointer_of(c.to);
        in.ecx = uint32_t(white_to_move) << 8 | c.cl;
        routine_result r = call_routine(record_game_move, in);
        ASSERT_EQ(r.outcome, 0) << r.error;
        EXPECT_EQ(ds16(game_ply), 8);
        EXPECT_EQ(ds16(ply_last_move_squares), board_test::pointer_of(c.from));
        EXPECT_EQ(ds16(ply_last_move_squares + 2), board_test::pointer_of(c.to));
        EXPECT_EQ(ds16(ply_ecx_record), uint32_t(white_to_move) << 8 | c.cl);
        EXPECT_EQ(ds8(castling_rights), c.rights_after);
        EXPECT_EQ(ds32(position_key), 0xDEADBEEFu);
        EXPECT_EQ(ds16(last_irreversible_ply), c.irreversible ? 8 : 3);
        EXPECT_EQ(ds8(side_to_move_byte), black_to_move);
        EXPECT_EQ((r.cpu.ecx >> 8) & 0xFF, black_to_move);
        EXPECT_EQ(ds16(king_squares), other);
        EXPECT_EQ(ds16(king_squares + 2), kings);
    }
}

// The engine's own moves as play_engine_move plays them (from D1FDh): AX =
// the root entry's move, CL = its flags; and as the book gives them, CL = 0.
TEST_F(GameRecord, EngineMovesInTheFormsThinkAndTheBookGive) {
    const char* fens[] = {
        start,
        "r3k2r/pPpp1ppp/8/3Pp3/8/8/P1PP1PpP/R3K2R w KQkq e6 0 1",
        "r3k2r/pPpp1ppp/8/8/3pP3/8/P1PP1PpP/R3K2R b KQkq e3 0 1",
    };
    for (const char* fen : fens) {
        rules_board b = cmdtest::parse_fen(fen);
        set_up(b, false);
        int count = cmdtest::command(0x0F);
        packed_move legal[rules_legal_capacity];
        int n = rules_generate_legal(b, legal);
        ASSERT_EQ(count, n) << fen;
        for (int i = 0; i < count; ++i) {
            for (bool book_form : {false, true}) {
                SCOPED_TRACE(std::string(fen) + " entry " + std::to_string(i) + (book_form ? " book" : ""));
                set_up(b, false);
                cmdtest::command(0x0F);
                uint16_t move = ds16(uint16_t(root_move_words + 2 * i));
                uint8_t flags = ds8(uint16_t(root_move_attributes + 2 * i));
                packed_move m{uint8_t(move & 0x3F), uint8_t(move >> 8 & 0x3F), 0};
                if (flags & 0x80) {
                    static const int by_bits[4] = {queen, rook, bishop, knight};
                    m.promotion = uint8_t(by_bits[((flags >> 5) & 2) | (flags & 1)]);
                } else if (std::abs(b.squares[m.from]) == pawn && (m.to < 8 || m.to >= 56)) {
                    m.promotion = queen;
                }
                if (book_form && m.promotion && m.promotion != queen)
                    continue;  // the book gives queen promotions only
                routine_call in;
                in.eax = move;
                in.ecx = uint32_t(b.side ? white_to_move : black_to_move) << 8 | (book_form ? 0 : flags);
                in.ebp = 0;
                routine_result r = cmdtest::call_with_host_stack(0xD1FD, in);
                ASSERT_EQ(r.outcome, 0) << r.error;
                EXPECT_EQ(r.cpu.cf, 0u);
                call_routine(0xCD54);  // export_mailbox_board, as a command exit does
                rules_board after = b;
                rules_apply_move(after, m);
                EXPECT_TRUE(engine_board_matches(after));
                EXPECT_EQ(ds16(game_ply), 1);
                EXPECT_EQ(ds8(uint16_t(recorded_moves + 4)), m.from);
                EXPECT_EQ(ds8(uint16_t(recorded_moves + 5)), m.to);
                EXPECT_EQ(ds8(uint16_t(recorded_moves + 6)), flags_of(b, m));
                EXPECT_EQ(ds32(uint16_t(game_keys + 4)), key_of(after));
            }
        }
    }
}

}  // namespace
}  // namespace hash_test

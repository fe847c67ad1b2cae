// The set-up routines through the engine's commands, as the host uses
// them: 06 and 07 at engine start, 00 and 01 for positions, the exported
// board against the front end's rules board.
#include "host/engine_call.h"
#include "host/memory.h"
#include "rules/engine_view.h"
#include "rules/rules.h"
#include "tests/engine/board/board_fixture.h"

namespace board_test {
namespace {

using namespace layout;

// Sets positions up through the engine's numbered commands and compares the engine's data segment
// with independent expectations. A FEN is read twice: rules_of, together with the board models,
// gives the expected state, while fen_rights, fen_ep_pawn and write_mailbox produce what the host
// would hand over. For each position command 00 runs first, the mailbox is filled next, and
// command 01 then takes the position from it. Command 07 follows without a new mailbox board and
// must give the same position again.
class Commands : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        reset_host_settings(true);
        ds8(engine_mode_flags) |= 1;
    }

    // The argument byte also serves as the result byte, so it is rewritten before each call. A
    // negative result fails the test with the engine's error text, but EXPECT does not stop, so
    // the caller still gets the value.
    static int command(uint8_t code, uint8_t argument = 0) {
        ds8(mailbox_argument_result) = argument;
        int result = engine_call(code);
        EXPECT_GE(result, 0) << engine_error;
        return result;
    }
};

// Fills in the squares and the side to move only. Castling stays zero and en passant is fixed at
// -1, so the tests check those two against engine memory separately.
rules_board rules_of(const position& p) {
    rules_board b{};
    static const std::string kinds = "pnbrqk";
    for (int s = 0; s < 64; ++s) {
        char c = p.squares[s];
        if (c == '.')
            continue;
        bool white = c >= 'A' && c <= 'Z';
        // The position in kinds plus one is the piece number, and Black's is negated: 'N' becomes
        // 'n', index 1, stored as 2, while 'n' is stored as -2.
        int kind = int(kinds.find(char(white ? c + 32 : c))) + 1;
        b.squares[s] = int8_t(white ? kind : -kind);
    }
    b.side = p.white_to_move;
    b.ep_square = -1;
    return b;
}

// The castling field of a FEN as the rights bits of the engine.
uint8_t fen_rights(const std::string& fen) {
    // Steps past the second space to the castling field. A field of "-" matches no case below and
    // leaves the rights at 0, and KQkq adds up to 3Ch.
    size_t at = fen.find(' ', fen.find(' ') + 1) + 1;
    uint8_t rights = 0;
    for (; at < fen.size() && fen[at] != ' '; ++at)
        switch (fen[at]) {
        case 'K': rights |= 0x20; break;
        case 'Q': rights |= 0x08; break;
        case 'k': rights |= 0x10; break;
        case 'q': rights |= 0x04; break;
        }
    return rights;
}

// The pawn that has just stepped twice, from the FEN's en passant field.
int fen_ep_pawn(const std::string& fen) {
    size_t at = fen.find(' ', fen.find(' ', fen.find(' ') + 1) + 1) + 1;
    if (fen[at] == '-')
        return -1;
    // The field names the square passed over, and the pawn stands one rank further on. d3 is 19,
    // below 32, so the pawn is on 27 (d4); f6 is 45, so it is on 37 (f5).
    int target = (fen[at] - 'a') + 8 * (fen[at + 1] - '1');
    return target < 32 ? target + 8 : target - 8;
}

// The mailbox board: rooks and kings that keep a right carry 16h and 1Ch
// (26h, 2Ch), the others 18h and 1Eh.
void write_mailbox(const position& p, uint8_t rights, int ep_pawn) {
    for (int s = 0; s < 64; ++s) {
        char c = p.squares[s];
        uint8_t code = 0;
        bool white = c >= 'A' && c <= 'Z';
        // Setting bit 20h folds capitals to small letters. The '.' of an empty square already has
        // that bit, matches no case and is written as 0 below.
        switch (c | 0x20) {
        case 'p': code = 0x10; break;
        case 'n': code = 0x12; break;
        case 'b': code = 0x14; break;
        case 'q': code = 0x1A; break;
        case 'r': {
            // A rook away from the four corners gets bit 0, so the test on the next line fails and
            // it carries 18h.
            uint8_t bit = s == 0 ? 0x08 : s == 7 ? 0x20 : s == 56 ? 0x04 : s == 63 ? 0x10 : 0;
            code = (rights & bit) ? 0x16 : 0x18;
            break;
        }
        // One remaining right of its colour is enough for the king to carry 1Ch, whichever side it
        // is for.
        case 'k': code = (rights & (white ? 0x28 : 0x14)) ? 0x1C : 0x1E; break;
        }
        ds8(uint16_t(mailbox_board + s)) = c == '.' ? 0 : uint8_t(code + (white ? 0 : 0x10));
    }
    ds8(mailbox_side) = p.white_to_move ? 0 : 1;
    // Zero can stand for "no pawn" because a pawn that has just stepped twice is on rank 4 or 5,
    // squares 24 to 39.
    ds8(mailbox_ep_square) = uint8_t(ep_pawn < 0 ? 0 : ep_pawn);
}

TEST_F(Commands, EngineStartCommandsLeaveTheStartPosition) {
    EXPECT_EQ(command(0x06), 0);
    EXPECT_EQ(command(0x07), 0);
    EXPECT_TRUE(engine_board_matches(rules_start_board()));
    EXPECT_EQ(ds8(side_to_move_byte), white_to_move);
    EXPECT_EQ(ds8(castling_rights), 0x3C);
    EXPECT_EQ(ds32(position_key), 0x61D4CBE6u);
    // Square pointers start at 200h for a1 and grow by 2 per file and 20h per rank, so 208h is e1
    // and 2E8h is e8.
    EXPECT_EQ(ds16(king_squares), 0x208u);
    EXPECT_EQ(ds16(king_squares + 2), 0x2E8u);
    EXPECT_EQ(ds16(game_ply), 0u);
}

TEST_F(Commands, PositionsThroughNewGameAndSetPosition) {
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 3",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w Kq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b - - 0 1",
        "r3k2r/8/8/8/8/8/8/R3K2R w Qk - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 b - - 0 1",
        "8/P6k/8/8/8/8/p6K/8 w - - 0 1",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        position p = parse_fen(fen);
        uint8_t rights = fen_rights(fen);
        int ep = fen_ep_pawn(fen);
        EXPECT_EQ(command(0x00), 0);
        write_mailbox(p, rights, ep);
        EXPECT_EQ(command(0x01), 0);
        EXPECT_TRUE(engine_board_matches(rules_of(p)));

        uint8_t side = p.white_to_move ? white_to_move : black_to_move;
        EXPECT_EQ(ds8(side_to_move_byte), side);
        EXPECT_EQ(ds8(snapshot_side), side);
        // Rights as the placement allows them, less those the host withholds.
        uint8_t want = uint8_t(castling_model(p) & rights);
        EXPECT_EQ(ds8(castling_rights), want);
        EXPECT_EQ(ds8(snapshot_castling), want);
        EXPECT_EQ(ds32(position_key), key_model(p));
        EXPECT_EQ(ds32(game_keys), key_model(p));

        // The king words go by side to move, own king first, whereas the slot lists checked
        // further down go by colour. Hence both orders are kept here.
        std::vector<uint16_t> own = slot_order_model(p, p.white_to_move);
        std::vector<uint16_t> other = slot_order_model(p, !p.white_to_move);
        EXPECT_EQ(ds16(king_squares), own[0]);
        EXPECT_EQ(ds16(king_squares + 2), other[0]);
        std::vector<uint16_t> white = p.white_to_move ? own : other;
        std::vector<uint16_t> black = p.white_to_move ? other : own;
        for (size_t i = 0; i < 16; ++i) {
            // Slots past the last piece must read zero, so men left over from the previous
            // position would show up.
            EXPECT_EQ(ds16(uint16_t(piece_slot_squares + 0x20 + 2 * i)), i < white.size() ? white[i] : 0);
            EXPECT_EQ(ds16(uint16_t(piece_slot_squares + 0x40 + 2 * i)), i < black.size() ? black[i] : 0);
        }

        uint16_t from = 0, to = 0, flags = 0;
        if (ep >= 0) {
            to = pointer_of(ep);
            // The pawn came from two ranks behind: with White to move, Black's pawn on f5 (37)
            // started on f7 (53). Without an en passant pawn the three words are expected to be
            // zero.
            from = pointer_of(p.white_to_move ? ep + 16 : ep - 16);
            flags = 0x41;
        }
        EXPECT_EQ(ds16(ply_last_move_squares), from);
        EXPECT_EQ(ds16(ply_last_move_squares + 2), to);
        EXPECT_EQ(ds16(ply_ecx_record), flags);

        // Command 07 goes back to the same start position.
        EXPECT_EQ(command(0x07), 0);
        // The mailbox board has not been written again since command 01, so a match here means 07
        // brought back that position, with its rights and last move, from what the engine had
        // kept.
        EXPECT_TRUE(engine_board_matches(rules_of(p)));
        EXPECT_EQ(ds8(castling_rights), want);
        EXPECT_EQ(ds32(position_key), key_model(p));
        EXPECT_EQ(ds16(ply_last_move_squares + 2), to);
    }
}

}  // namespace
}  // namespace board_test

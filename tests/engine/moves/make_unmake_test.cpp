// make_move and unmake_move with the model handlers: every pseudo-legal
// move of random positions made and taken back in the middle of a
// generation, with the child's fields, the check result and the restored
// position checked against independent recomputations.
#include <random>

#include "tests/engine/moves/make_model.h"

namespace {

using namespace moves_test;

// The DS bytes make_move may change at ply p (BP = 4p): the board, slots
// and map, file masks, king squares, eval_result, the ply's moved piece and
// captured slot, the child's fields, and the engine stack.
bool make_may_write(uint16_t off, uint16_t bp) {
    auto in = [&](uint16_t start, uint16_t size) { return off >= start && off < start + size; };
    return in(board_a1, 0xF0) || in(0x0340, 0x40) || in(0x0400, 0xF0) ||
           in(pawn_file_masks, file_masks_end - pawn_file_masks) || in(king_squares, 2) ||
           in(eval_result, 2) || in(uint16_t(ply_moved_piece + bp), 4) ||
           in(uint16_t(ply_score_base + bp + 4), 2) || in(uint16_t(position_key + bp + 4), 4) ||
           in(uint16_t(ply_eval_routine + bp + 4), 4) || in(0x3E3C, 0x200);
}

struct made_move {
    routine_result make;  // make_move's result
    uint8_t cl_after = 0;
};

class MakeUnmake : public MovesTest {
protected:
    std::mt19937 rng{5};
    int moves_made = 0, promotions = 0, castlings = 0, en_passants = 0, captures = 0, checks = 0;

    // Makes SI-DI-CL at ply 0, checks the child and the result, unmakes,
    // checks the restored position; returns CL as make_move left it.
    uint8_t make_and_check(uint16_t si, uint16_t di, uint8_t cl, const std::string& what) {
        SCOPED_TRACE(what);
        const uint8_t ch = ds8(side_to_move_byte);
        const position_state before = position_state::read();
        const board_words words_before = board_words::read();
        const std::vector<uint8_t> memory(engine_ds(), engine_ds() + 0x10000);
        const uint16_t parent_score = ds16(ply_score_base);
        const uint32_t parent_pair = ds32(ply_eval_routine);
        const uint16_t last_to = ds16(uint16_t(ply_last_move_squares + 2));
        const uint16_t king_before = ds16(king_squares);
        const uint16_t captured_slot_before = ds16(ply_captured_slot);

        routine_call in = ply0_call();
        in.esi = si, in.edi = di;
        in.ecx = (in.ecx & 0xFFFFFF00u) | cl;
        in.eax = rng(), in.ebx = rng(), in.edx = rng();
        routine_result r = call_routine_capped(make_move, in, 4);
        EXPECT_EQ(r.outcome, 0) << r.error;
        if (r.outcome != 0)
            return cl;
        ++moves_made;
        const uint8_t cl_after = uint8_t(r.cpu.ecx);
        EXPECT_EQ(uint16_t(r.cpu.esi), si);
        EXPECT_EQ(uint16_t(r.cpu.edi), di);
        EXPECT_EQ(uint8_t(r.cpu.ecx >> 8), ch);
        EXPECT_EQ(cl_after & 0x7F, cl & 0x7F);
        EXPECT_EQ(uint16_t(r.cpu.ebp), 0);
        for (uint32_t off = 0; off < 0x10000; ++off)
            if (memory[off] != engine_ds()[off] && !make_may_write(uint16_t(off), 0)) {
                ADD_FAILURE() << "make_move wrote DS:" << std::hex << off;
                break;
            }

        // The child: key, signature, routine, score, file masks, moved piece.
        const board_words words_after = board_words::read();
        routine_result key = call_routine(compute_hash_key, {});
        EXPECT_EQ(ds32(position_key + 4), key.cpu.eax);
        const uint16_t signature = signature_of_board();
        EXPECT_EQ(ds16(ply_material_signature + 4), signature);
        EXPECT_EQ(ds16(ply_eval_routine + 4), routine_of(signature));
        const bool takes = (cl_after & 0x3E) != 0 || cl_after == 0x40;
        if (!takes && !(cl_after & 0x80))  // the pair copied as one doubleword
            EXPECT_EQ(ds32(ply_eval_routine + 4), parent_pair);
        if (!takes)
            EXPECT_EQ(ds16(ply_captured_slot), captured_slot_before);
        EXPECT_EQ(ds16(ply_moved_piece), words_before.code[si]);
        if (movegen_model::model_handlers_in_use()) {
            const uint16_t score = model_child_score(parent_score, words_before, words_after, si,
                                                     di, cl_after, last_to);
            EXPECT_EQ(ds16(ply_score_base + 4), score) << std::hex << cl_after;
            // The evaluation ran with the parent's routine after en passant.
            uint16_t routine = cl_after == 0x40 ? uint16_t(parent_pair) : routine_of(signature);
            uint16_t expected = score;
            if (routine == movegen_model::model_eval_terms)
                expected = uint16_t((ch & 0x20) ? score + movegen_model::model_eval_dx
                                                : score - movegen_model::model_eval_dx);
            EXPECT_EQ(ds16(eval_result), expected);
        }
        EXPECT_TRUE(std::vector<uint8_t>(engine_ds() + pawn_file_masks,
                                         engine_ds() + file_masks_end) == masks_of_board());
        uint16_t mover = words_before.code[si];
        if ((mover & 0x0E) == 0x0E)
            EXPECT_EQ(ds16(king_squares), di);
        else
            EXPECT_EQ(ds16(king_squares), king_before);

        // The check result against the checkers of the other king.
        std::vector<uint16_t> found = checkers_of(ch);
        const uint8_t dh = uint8_t(r.cpu.edx >> 8), dl = uint8_t(r.cpu.edx);
        EXPECT_EQ(r.cpu.zf == 0, !found.empty()) << "DX " << std::hex << uint16_t(r.cpu.edx);
        EXPECT_EQ(dh != 0, !found.empty());
        if (found.size() == 1) {
            EXPECT_EQ(dl, uint8_t(found[0]));
            uint16_t k = ds16(uint16_t(king_squares + 2));
            EXPECT_EQ(dh, ds8(uint16_t(attack_vector_table + found[0] - k)));
        } else if (found.size() > 1) {
            EXPECT_EQ(dl, 0xFF);
        }
        checks += !found.empty();
        promotions += (cl_after & 0x80) != 0;
        castlings += cl_after == 0x01;
        en_passants += cl_after == 0x40;
        captures += (cl_after & 0x3E) != 0;

        // Unmake: the position back, registers kept.
        in = ply0_call();
        in.esi = si, in.edi = di;
        in.ecx = (in.ecx & 0xFFFFFF00u) | cl_after;
        in.eax = rng(), in.ebx = rng(), in.edx = rng();
        routine_result u = call_routine_capped(unmake_move, in, 4);
        EXPECT_EQ(u.outcome, 0) << u.error;
        EXPECT_EQ(uint16_t(u.cpu.esi), si);
        EXPECT_EQ(uint16_t(u.cpu.edi), di);
        EXPECT_EQ(uint16_t(u.cpu.ecx), uint16_t(in.ecx));
        EXPECT_TRUE(position_state::read() == before);
        return cl_after;
    }

    // Every move of the position, made in the middle of the generation as
    // the search does, promotions with all four pieces.
    void make_every_move(const rules_board& b, const std::string& what) {
        set_up(b);
        prepare_ply0(uint16_t(rng()));
        drive_options o;
        o.check_writes = false;
        o.clobber_seed = rng() | 1;
        o.between = [&](const yielded_move& m) {
            uint8_t cl = make_and_check(m.si, m.di, m.cl, what);
            while (cl & 0x80) {
                // The next piece, as try_root_move cycles it.
                uint16_t next = (cl & 1) ? uint16_t(cl + 0x3F) : uint16_t(cl + 1);
                if (next > 0xFF)
                    break;
                make_and_check(m.si, m.di, uint8_t(next), what);
                cl = uint8_t(next);
            }
        };
        for (auto [p, entry] : {std::pair{resume_protocol::captures, generate_captures},
                                {resume_protocol::quiet, generate_quiet_moves}}) {
            generator_run r = drive_generator(p, entry, ply0_call(), o);
            EXPECT_EQ(r.error, "") << what;
            EXPECT_TRUE(r.exhausted) << what;
        }
    }
};

TEST_F(MakeUnmake, SpecialMovesOfBothSides) {
    const char* fens[] = {
        "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",          // castling both ways
        "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
        "4k3/8/8/3PpP2/8/8/8/4K3 w - e6 0 1",             // en passant from both files
        "4k3/8/8/8/3pPp2/8/8/4K3 b - e3 0 1",
        "1n2k1r1/P6P/8/8/8/8/p6p/1N2K1R1 w - - 0 1",      // pushes and captures that promote
        "1n2k1r1/P6P/8/8/8/8/p6p/1N2K1R1 b - - 0 1",
        "8/8/8/R2Pp2k/8/8/8/4K3 w - e6 0 1",              // a discovered check through both pawns
        "5k2/8/8/8/8/8/8/4K2R w K - 0 1",                 // castling with the rook's check
        "3k4/8/8/8/8/8/8/R3K3 w Q - 0 1",
    };
    for (const char* fen : fens)
        make_every_move(parse_fen(fen), fen);
    EXPECT_GT(castlings, 4);
    EXPECT_GT(en_passants, 3);
    EXPECT_GE(promotions, 32);
    EXPECT_GT(checks, 4);
}

TEST_F(MakeUnmake, EnPassantThroughTheRankKeepsTheOneChecker) {
    // dxe6 e.p. uncovers the rook on a5 twice, through d5 and through e5:
    // one checker, not a double check.
    set_up(parse_fen("8/8/8/R2Pp2k/8/8/8/4K3 w - e6 0 1"));
    prepare_ply0(0x8000);
    routine_call in = ply0_call();
    in.esi = pointer_of(35), in.edi = pointer_of(44);
    in.ecx = (in.ecx & 0xFFFFFF00u) | 0x40;
    routine_result r = call_routine(make_move, in);
    ASSERT_EQ(r.outcome, 0) << r.error;
    EXPECT_EQ(uint16_t(r.cpu.edx), 0x0580);
    EXPECT_EQ(r.cpu.zf, 0u);
    EXPECT_EQ(ds16(pointer_of(36)), 0);  // the pawn taken from e5
    in.ecx = r.cpu.ecx;
    ASSERT_EQ(call_routine(unmake_move, in).outcome, 0);
    EXPECT_EQ(ds8(pointer_of(36)), 0x22);
}

TEST_F(MakeUnmake, EveryMoveOfRandomPositions) {
    std::mt19937 games(31);
    const char* seeds[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    };
    int positions = 0;
    for (const char* fen : seeds)
        for (int game = 0; game < 3; ++game) {
            rules_board b = parse_fen(fen);
            for (int ply = 0; ply < 30 && !HasFailure(); ++ply) {
                make_every_move(b, std::string(fen) + " ply " + std::to_string(ply));
                ++positions;
                packed_move moves[rules_legal_capacity];
                int n = rules_generate_legal(b, moves);
                if (n <= 0)
                    break;
                rules_apply_move(b, moves[games() % n]);
            }
        }
    EXPECT_GT(positions, 200);
    EXPECT_GT(moves_made, 5000);
    EXPECT_GT(captures, 500);
}

}  // namespace

// The principal variation: the packed move and its unpacking, the update
// cases of the line table reached through record_pv_move, and the saved
// line of a new best root move with its replay.
#include <map>

#include "tests/engine/search_root/stub_fixture.h"

namespace {

using namespace stub_test;

class PvTest : public StubTest {};

TEST_F(PvTest, PackFoldsThePromotionChoiceIntoTheToByte) {
    struct row {
        uint8_t cl;
        uint16_t packed;
    } rows[] = {{0x80, 0xC84A}, {0x81, 0xC94A}, {0xC0, 0xD84A}, {0xC1, 0xD94A}, {0x00, 0xC84A}};
    for (const row& r : rows) {
        routine_call in;
        in.eax = 0xC84A;  // from byte 4Ah, to byte C8h
        in.ecx = 0xA000 | r.cl;
        routine_result out = call_routine(pack_move, in);
        ASSERT_EQ(out.outcome, 0) << out.error;
        EXPECT_EQ(reg16(out.cpu.eax), r.packed) << std::hex << int(r.cl);
        EXPECT_EQ(out.cpu.ecx, in.ecx);
    }
}

TEST_F(PvTest, UnpackGivesSquaresAndTheChoice) {
    struct row {
        uint16_t packed, si, di;
        uint8_t dl;
        bool zf;
    } rows[] = {{0xD94A, 0x24A, 0x2C8, 0x41, false}, {0xC94A, 0x24A, 0x2C8, 0x01, false},
                {0xD84A, 0x24A, 0x2C8, 0x40, false}, {0xC84A, 0x24A, 0x2C8, 0x00, true},
                {0xFFFF, 0x2FF, 0x2EE, 0x41, false}};
    for (const row& r : rows) {
        set_ds_word(uint16_t(prev_pv_moves + 8), r.packed);
        routine_call in;
        in.ebp = 8;
        routine_result out = call_routine(unpack_pv_move, in);
        ASSERT_EQ(out.outcome, 0) << out.error;
        EXPECT_EQ(reg16(out.cpu.esi), r.si) << std::hex << r.packed;
        EXPECT_EQ(reg16(out.cpu.edi), r.di);
        EXPECT_EQ(reg16(out.cpu.eax), r.di);
        EXPECT_EQ(uint8_t(out.cpu.edx), r.dl);
        EXPECT_EQ(out.cpu.zf, r.zf ? 1u : 0u);
    }
}

// The table of every update case: ply p's row becomes the move recorded at
// ply p followed by the row of ply p + 1; no other row changes. Each case
// ends in unmake_move (ply 2's through the promotion test).
TEST_F(PvTest, EachPlysCaseCopiesItsRow) {
    for (int p = 1; p <= 9; ++p) {
        search_stub::reset();
        std::map<uint16_t, uint16_t> before;
        for (uint16_t o = pv_table; o < pv_table_end; o += 2) {
            set_ds_word(o, uint16_t(0x1000 + o));
            before[o] = uint16_t(0x1000 + o);
        }
        routine_call in;
        in.ebp = uint32_t(4 * p);
        set_ds_word(ply_pointer, uint16_t(4 * p));
        in.esi = 0x20A, in.edi = 0x24C;  // c1 to g3, CL 41h: no promotion
        in.ecx = 0xA041;
        routine_result out = call_routine(record_pv_move, in);
        ASSERT_EQ(out.outcome, 0) << out.error << " ply " << p;
        EXPECT_EQ(ds_word(uint16_t(ply_current_move + 4 * p)), 0x4C0A) << "ply " << p;
        EXPECT_EQ(search_stub::count(unmake), 1u) << "ply " << p;
        std::map<uint16_t, uint16_t> want = before;
        if (p >= 2) {
            int k = p - 2;
            want[pv_row(k)] = 0x4C0A;
            for (int i = 1; i < 8 - k; ++i)
                want[uint16_t(pv_row(k) + 2 * i)] = before[uint16_t(pv_row(k + 1) + 2 * (i - 1))];
        }
        for (auto [o, w] : want)
            EXPECT_EQ(ds_word(o), w) << "ply " << p << " word " << std::hex << o;
        EXPECT_EQ(out.cpu.esi & 0xFFFF, 0x20Au);
        EXPECT_EQ(out.cpu.edi & 0xFFFF, 0x24Cu);
    }
}

// The replay of save_iteration_pv against scripted validation: n moves
// accepted, each made, recorded and counted as a node, the boards after
// the first and the last, then everything taken back in reverse order.
struct replay_script {
    int accepted;  // moves validate_move accepts before its first refusal
    std::vector<uint16_t> made_si, made_di, unmade_si, export_di;
    std::vector<uint16_t> made_bp;
    std::vector<size_t> makes_at_export;
};

void install_replay(replay_script& s) {
    search_stub::set(validate, [&s] {
        // The end marker decodes to 02FFh, no square: always refused.
        live_state.cf = int(s.made_si.size()) >= s.accepted || uint16_t(live_state.esi) == 0x2FF;
        set8l(live_state.ecx, 0x04);  // move flags as the position tells them
        live_state.edx = 0xDEAD;
    });
    search_stub::set(make, [&s] {
        uint16_t bp = uint16_t(live_state.ebp);
        s.made_si.push_back(uint16_t(live_state.esi));
        s.made_di.push_back(uint16_t(live_state.edi));
        s.made_bp.push_back(bp);
        set_ds_byte(uint16_t(ply_moved_piece + bp), uint8_t(0x16 + bp));
    });
    search_stub::set(unmake, [&s] { s.unmade_si.push_back(uint16_t(live_state.esi)); });
    search_stub::set(export_board, [&s] {
        s.export_di.push_back(uint16_t(live_state.edi));
        s.makes_at_export.push_back(s.made_si.size() - s.unmade_si.size());
        set16(live_state.edi, uint16_t(live_state.edi + 64));
        live_state.esi = 0x1111, live_state.ebx = 0x2222;
    });
}

// A line of ten distinct moves: the root move, ply 1's move and row 0 (to
// bytes without the promotion bits).
void write_line() {
    static const uint8_t to_bytes[8] = {0x22, 0x24, 0x26, 0x28, 0x2A, 0x2C, 0x2E, 0x62};
    set_ds_word(uint16_t(ply_current_move + 4), 0x6A48);
    for (int i = 0; i < 8; ++i)
        set_ds_word(uint16_t(pv_row(0) + 2 * i), uint16_t(to_bytes[i] << 8 | (0x40 + 2 * i)));
}

TEST_F(PvTest, SaveReplaysTheLineAsFarAsValidateAllows) {
    for (int accepted : {1, 2, 5, 10}) {
        search_stub::reset();
        replay_script s{accepted, {}, {}, {}, {}, {}, {}};
        install_replay(s);
        write_line();
        set_ds_dword(king_squares, 0x02EC0208);
        node_count = 0;
        routine_call in;
        in.eax = 0x4828;
        in.ecx = 0x12A081;
        in.esi = 0x228, in.edi = 0x248;
        routine_result out = call_routine(save_iteration_pv, in);
        ASSERT_EQ(out.outcome, 0) << out.error;
        // The line saved, cut with FFFFh after the moves replayed.
        EXPECT_EQ(ds_word(prev_pv_moves), 0x4828);
        if (accepted > 1) {
            EXPECT_EQ(ds_word(uint16_t(prev_pv_moves + 4)), 0x6A48);
        }
        for (int p = 0; p < accepted; ++p) {
            EXPECT_NE(ds_word(uint16_t(prev_pv_moves + 4 * p)), pv_line_end) << p;
            // The flag word: the moved piece and the move flags (validation's
            // CL with the unpacked choice).
            uint16_t flags = ds_word(uint16_t(prev_pv_moves + 4 * p + 2));
            EXPECT_EQ(flags >> 8, 0x16 + 4 * p) << p;
            EXPECT_EQ(flags & 0xFF, 0x04u) << p;
        }
        if (accepted < saved_line_moves) {
            EXPECT_EQ(ds_word(uint16_t(prev_pv_moves + 4 * accepted)), pv_line_end);
        } else {
            EXPECT_EQ(ds_word(pv_row(0)), pv_line_end) << "the ten-move line's end marker";
        }
        ASSERT_EQ(s.made_si.size(), size_t(accepted));
        EXPECT_EQ(s.made_si[0], 0x228u);
        EXPECT_EQ(s.made_di[0], 0x248u);
        for (int p = 0; p < accepted; ++p) {
            EXPECT_EQ(s.made_bp[p], 4 * p);
            EXPECT_EQ(ds_word(uint16_t(ply_last_move_squares + 4 * (p + 1))), s.made_si[p]);
            EXPECT_EQ(ds_word(uint16_t(ply_last_move_squares + 4 * (p + 1) + 2)), s.made_di[p]);
        }
        EXPECT_EQ(node_count, uint64_t(accepted));
        // Boards: after the first move, and at the end of the line.
        ASSERT_EQ(s.export_di.size(), 2u);
        EXPECT_EQ(s.export_di[0], display_board_first);
        EXPECT_EQ(s.export_di[1], display_board_last);
        EXPECT_EQ(s.makes_at_export[0], 1u);
        EXPECT_EQ(s.makes_at_export[1], size_t(accepted));
        // Taken back from the last move down.
        ASSERT_EQ(s.unmade_si.size(), size_t(accepted));
        for (int p = 0; p < accepted; ++p)
            EXPECT_EQ(s.unmade_si[p], s.made_si[accepted - 1 - p]);
        // BP, the ply pointer, CH and the king squares as at entry; CX
        // restored, SI and DI exchanged.
        EXPECT_EQ(uint16_t(out.cpu.ebp), 0);
        EXPECT_EQ(ds_word(ply_pointer), 0);
        EXPECT_EQ(ds_dword(king_squares), 0x02EC0208u);
        EXPECT_EQ(uint16_t(out.cpu.ecx), 0xA081);
        EXPECT_EQ(uint16_t(out.cpu.esi), 0x248);
        EXPECT_EQ(uint16_t(out.cpu.edi), 0x228);
    }
}

// A promotion's choice comes back from the packed word into CL.
TEST_F(PvTest, ReplayRestoresThePromotionChoice) {
    replay_script s{1, {}, {}, {}, {}, {}, {}};
    uint8_t cl_made = 0;
    install_replay(s);
    search_stub::set(make, [&] {
        cl_made = uint8_t(live_state.ecx);
        s.made_si.push_back(uint16_t(live_state.esi));
    });
    routine_call in;
    in.eax = 0xF9CA;  // f7 to f8, knight
    routine_result out = call_routine(save_iteration_pv, in);
    ASSERT_EQ(out.outcome, 0) << out.error;
    EXPECT_EQ(cl_made, 0x04 | 0x41);
    EXPECT_EQ(s.made_si.at(0), 0x2CAu);
}

// After a ten-move line the line table's first word is the end marker, so
// the next save stops after the root move and ply 1's move.
TEST_F(PvTest, ATenMoveLineCutsTheNextSave) {
    replay_script s{10, {}, {}, {}, {}, {}, {}};
    install_replay(s);
    write_line();
    routine_call in;
    in.eax = 0x4828;
    ASSERT_EQ(call_routine(save_iteration_pv, in).outcome, 0);
    ASSERT_EQ(ds_word(pv_row(0)), pv_line_end);
    search_stub::reset();
    replay_script t{10, {}, {}, {}, {}, {}, {}};
    install_replay(t);
    ASSERT_EQ(call_routine(save_iteration_pv, in).outcome, 0);
    EXPECT_EQ(t.made_si.size(), 2u);
    EXPECT_EQ(ds_word(uint16_t(prev_pv_moves + 8)), pv_line_end);
}

TEST_F(PvTest, ClearEmptiesTheSavedLine) {
    set_ds_word(prev_pv_moves, 0x1234);
    set_ds_word(uint16_t(prev_pv_moves + 4), 0x5678);
    routine_result out = call_routine(clear_pv_memory_head);
    ASSERT_EQ(out.outcome, 0);
    EXPECT_EQ(reg16(out.cpu.eax), 0xFFFF);
    EXPECT_EQ(ds_word(prev_pv_moves), pv_line_end);
    EXPECT_EQ(ds_word(uint16_t(prev_pv_moves + 4)), pv_line_end);
}

}  // namespace

/*
 * Links a running search to the UCI output through two callbacks. The slice callback slows the
 * search to the chosen hardware speed, turns "stop" and the deadline into the engine's stop bit
 * and prints a periodic info line. The report callback copies the engine's mailbox into
 * search_state and prints the principal variation. Start time and budget in search_state must be
 * set before either runs.
 */
#include "uci/search_info.h"

#include <cstdio>
#include <ctime>

#include "engine/layout.h"
#include "host/cpu.h"
#include "host/engine_call.h"
#include "host/memory.h"
#include "uci/go.h"
#include "uci/input.h"
#include "services/services.h"
#include "uci/sync.h"

search_state_t search_state;
uint64_t node_limit = 0;

void format_score_text(int16_t score, char* text) {
    // Widened to int so that -32768 can be negated.
    int s = score;
    unsigned a = s < 0 ? unsigned(-s) : unsigned(s);
    if (a > 32000) {
        // 32630 gives 12 >> 2 = "mate 3"; from 32639 up the shift gives 0 or less, which is raised
        // to 1.
        int m = (32642 - int(a)) >> 2;
        if (m < 1)
            m = 1;
        std::snprintf(text, score_text_size, "mate %d", s < 0 ? -m : m);
    } else {
        // The score counts 256 to the pawn, and adding 128 rounds the fraction: 384 gives 100 + 50
        // = "cp 150".
        int c = int((a >> 8) * 100 + (((a & 0xFF) * 100 + 128) >> 8));
        std::snprintf(text, score_text_size, "cp %d", s < 0 ? -c : c);
    }
}

bool search_deadline(double* deadline) {
    if (pondering) {
        // Until the ponderhit there is no deadline at all; afterwards the whole budget counts from
        // the moment it was read. This check must precede the read of ponderhit_time, which the
        // input thread stores first.
        if (!ponderhit_applies())
            return false;
        *deadline = ponderhit_time.load() + search_state.search_budget;
        return true;
    }
    *deadline = search_state.host_search_start + search_state.search_budget;
    return true;
}

void search_slice_callback() {
    double now = monotonic_seconds();
    search_state_t& st = search_state;
    if (st.cpu_speed > 0) {
        for (;;) {
            // Seconds the search is ahead of the imitated machine: 29149000 instructions at
            // 14574500 per second are 2 s of work, so after 1.5 s it is 0.5 s ahead.
            double ahead = double(cpu.instruction_count - st.instructions_at_start) / st.cpu_speed -
                           (now - st.throttle_base);
            double deadline;
            if (ahead <= 0 || stop_applies() || (search_deadline(&deadline) && now >= deadline))
                break;
            // Sleeps at most 4 ms at a time, so that a stop or the deadline is noticed between
            // naps.
            timespec pause{0, ahead > 0.004 ? 4000000L : long(ahead * 1e9)};
            nanosleep(&pause, nullptr);
            now = monotonic_seconds();
        }
    }
    if (stop_flag == 0) {
        double deadline;
        if (stop_applies())
            stop_flag = 1;
        else if (node_limit == 0 && search_deadline(&deadline) && now >= deadline)
            stop_flag = 1;
    }
    if (stop_flag == 1)
        set_ds_byte(layout::engine_stop_bits, uint8_t(ds_byte(layout::engine_stop_bits) | 0x08));
    if (now >= st.next_info_time) {
        st.next_info_time = now + 1;
        print_search_info(0);
    }
}

void search_report_callback(int at_poll) {
    if (at_poll)
        return;
    search_state_t& st = search_state;
    // The node limit is tested only at reports, so the count can pass it before the search stops.
    if (node_limit != 0 && node_count >= node_limit)
        stop_flag = 1;
    st.search_depth = ds_byte(layout::mailbox_depth);
    // The index moves in steps of two: 0 is move 1 and 6 is move 4.
    st.current_move_number = ((ds_byte(layout::mailbox_root_index) >> 1) + 1) & 0xFF;
    if (ds_byte(layout::mailbox_report_kind) & 0x02) {
        format_score_text(int16_t(ds_word(layout::mailbox_score)), st.score_text);
        build_pv_text(engine_game_record.game_board, st.pv_text);
        print_search_info(1);
        st.next_info_time = monotonic_seconds() + 1;
    }
}

void print_search_info(int full) {
    const search_state_t& st = search_state;
    double elapsed = monotonic_seconds() - st.host_search_start;
    int seldepth = ds_byte(layout::mailbox_seldepth);
    if (seldepth < st.search_depth)
        seldepth = st.search_depth;
    // Avoids a division by zero or a wild rate right after the start.
    double nps = elapsed > 0.001 ? double(node_count) / elapsed : 0.0;
    double time = elapsed * 1000;
    unsigned long long nodes = node_count;
    if (full && st.pv_text[0] != '\0')
        send_line("info depth %d seldepth %d score %s nodes %llu nps %.0f time %.0f pv %s",
                  st.search_depth, seldepth, st.score_text, nodes, nps, time, st.pv_text);
    else if (st.search_depth > 0)
        send_line("info depth %d seldepth %d currmovenumber %d nodes %llu nps %.0f time %.0f",
                  st.search_depth, seldepth, st.current_move_number, nodes, nps, time);
}

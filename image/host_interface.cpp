// What the host and the front end rely on: the trap far pointers, the PV
// pointer, the command table, the key-check bytes, the BIOS clock and the
// host's own stack.
#include "image/image.h"

using namespace layout;

void build_host_interface(engine_image& img) {
    // Fixed areas of a real-mode PC and of this host.
    img.claim(0x0, 0x500, "interrupt vectors and BIOS data");
    img.claim(0xA0000, 0xB0000, "video window");

    // The host's stack: the command entry is far-called with SS:SP =
    // 0800:0600 (ESP word - 200h); the host pushes 4 bytes and each report
    // or poll pushes 4 more below the saved SP.
    img.stack_segment = 0x0800;
    img.stack_pointer = 0x0800;
    const uint32_t stack_base = uint32_t(img.stack_segment) * 16;
    img.claim(stack_base, stack_base + img.stack_pointer, "host stack");

    img.far_pointer(poll_far_pointer, poll_trap_segment, poll_trap_offset);
    img.far_pointer(report_far_pointer, report_trap_segment, report_trap_offset);
    img.far_pointer(mailbox_pv_pointer, engine_segment, pv_report_buffer);

    img.claim_ds(command_table, 2 * command_table_words, "command_table");
    for (int i = 0; i < command_table_words; ++i)
        img.word(uint16_t(command_table + 2 * i), command_handlers[i]);

    // check_input's key test: the host recognises INT 16h by these bytes.
    img.byte(key_check_site, 0xCD);
    img.byte(key_check_site + 1, 0x16);

    // The BIOS clock starts at 0 ticks.
    img.memory[bios_tick_count] = 0;
}

// Loading the engine image and sending the engine its start commands.
#pragma once

#include <cstdint>

inline constexpr char engine_image_magic[8] = {'Q', 'R', 'V', '8', 'I', 'M', 'G', '3'};
inline constexpr long engine_image_header_size = 52;

extern int engine_ready;     // image loaded and start commands done
extern int position_loaded;  // 0: the next "go" sets the engine's game up afresh

// Loads the image (DOVEK3_IMAGE, or exe_dir/dovek3.img), builds the block
// table and sends commands 06 and 07. Its outcome is engine_ready; on failure
// engine_error holds the reason and an "info string" line was sent.
void engine_start();

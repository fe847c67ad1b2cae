// The process entry of the front end, shared by the engine program and the
// test programs that run it on other block sets.
#pragma once

// Start-up (stack, directories, log, output, input thread), then the command
// loop; returns 0 when the loop takes the "quit" queued at the end of input.
int frontend_main(int argc, char** argv);

// Backward jumps reach loop heads or the main entry; forward jumps reach any label.
BLOCK(1000, 1003, 1006, 1009)
    JMP(1006);
LOOP_HEAD(1003)
    DEC(CX);
LABEL(1006)
    CALL(2000, 1009);
    JNE(1003);
    LOOP(1003);
    JE(1000);
    RET();
END_BLOCK

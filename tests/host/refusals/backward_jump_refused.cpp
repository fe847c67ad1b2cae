// A backward jump to a plain label, a LOOP to one and a backward jump to a
// call's return label: each loop would charge no checkpoint.
BLOCK(1000, 1003, 1006, 1009)
LABEL(1003)
    DEC(CX);
    JNE(1003);
LABEL(1006)
    LOOP(1006);
    CALL(2000, 1009);
    JCXZ(1009);
    RET();
END_BLOCK

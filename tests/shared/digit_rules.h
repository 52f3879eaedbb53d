// The calendar rules of the twelve digits, as cases: the digits typed, the
// position of the digit that raises the error (0: none) and how many error
// cues that digit starts (one for each rule it breaks).
#pragma once

struct RuleCase {
    const char *digits;
    int error_at;
    int error_cues;
};

static const RuleCase RULES[] = {
    {"123119992359", 0, 0},
    {"02292000", 0, 0},   // 2000 is a leap year
    {"02292004", 0, 0},
    {"02291900", 8, 1},   // 1900 is not
    {"02292001", 8, 1},
    {"02290000", 0, 0},   // year 0 counts as a leap year
    {"023", 3, 1},        // no 30th of February
    {"024", 3, 2},        // breaks both day-tens rules
    {"029", 3, 2},
    {"0431", 4, 1},       // April has 30 days
    {"0131", 0, 0},
    {"0132", 4, 1},
    {"1231", 0, 0},
    {"1131", 4, 1},
    {"00", 2, 1},
    {"13", 2, 1},
    {"10", 0, 0},
    {"2", 1, 1},
    {"9", 1, 1},
    {"0100", 4, 1},       // day 00
    {"04", 0, 0},
    {"0140", 3, 1},
    {"010100002", 0, 0},
    {"0101000024", 10, 1},
    {"0101000023", 0, 0},
    {"010100003", 9, 1},
    {"01010000196", 11, 1},
    {"010100001959", 0, 0},
    {"010100000000", 0, 0},
};

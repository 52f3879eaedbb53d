// F1 saves the screen as the first free picture from screen00.bmp to
// screen99.bmp, once per press.
#pragma once

#include <cstdint>

// 0, or -1 (all bits set) once a picture was taken during this press of F1.
extern int32_t capture_latch;

// The F1 check of an entry-phase frame.
void capture_key_step();

void save_screen_capture();

// F1 saves the screen as the first free picture from screen00.bmp to
// screen99.bmp, once per press.
#pragma once

// The F1 check of an entry-phase frame: a picture once per press. `latch`
// is set once a picture was taken during this press, and cleared once F1
// is up.
void capture_key_step(bool *latch);

void save_screen_capture();

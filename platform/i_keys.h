// Allegro's keyboard as the panel uses it: the held-down state of Enter and
// the buffer of typed keys, shared by destination entry and F1 captures.
#pragma once

// Either Enter key held down. The main Enter and the keypad's Enter are
// separate keys to Allegro under X11.
bool enter_is_down();

// Empties Allegro's buffer of typed keys.
void empty_key_buffer();

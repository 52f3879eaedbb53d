// Allegro's keyboard as the panel uses it: the held-down state of keys and
// the buffer of typed keys, shared by destination entry and F1 captures.
#pragma once

// Either Enter key held down. The main Enter and the keypad's Enter are
// separate keys to Allegro under X11.
bool enter_is_down();

// Empties Allegro's buffer of typed keys.
void empty_key_buffer();

// With `once`, a key held down is taken once however long it is held:
// Allegro's own repeat (on Windows) is off, and a press of a key that is
// already down (the X server's autorepeat) is dropped. Without, Allegro's
// repeat is back as the library starts it.
void take_held_keys_once(bool once);

// True while any key at all is held down.
bool any_key_down();

// From now on every key pressed or released wakes the frame loop from its
// sleep (Allegro's low-level keyboard callback).
void wake_on_keys();

// The key with Allegro's `scancode`, if it is still down, is held back
// until it is let go: its presses and repeats reach neither the key buffer
// nor key[]. The menu key gets this, so that the key that answered the
// dialogue never reaches the panel, however long it is held and however
// the display system delivers it.
void hold_back_key(int scancode);

// Ends the hold once the display system has the held-back key up. The
// frame loop calls it every frame, and runs its frames while a key is held
// back, as it does while any key is down.
void let_go_of_held_key();

// Whether a key is held back.
bool key_held_back();

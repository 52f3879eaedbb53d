// The compositor's keyboard on the Wayland side (wl_keyboard.cpp): the
// seat's keys handed to Allegro's keyboard as a driver of the program's
// own, with the compositor's keymap and its key repeat.
#pragma once

#include <cstdint>

struct wl_seat;

// Listens to the seat's keyboard, whenever the seat has one.
void wl_keyboard_use_seat(wl_seat *seat);

// While `once`, a held key is one press: no repeats are made for it.
void wl_keyboard_take_once(bool once);

// Whether the compositor has the key with Allegro's `scancode` down on the
// program's window (a key pressed while another window had the keyboard
// is not known, nor one let go of there).
bool wl_keyboard_key_down(int scancode);

// When the held key next repeats; INT64_MAX when none is due.
int64_t wl_keyboard_repeat_due_ns();

// Sends the held key's repeats that are due by `now_ns`.
void wl_keyboard_repeat(int64_t now_ns);

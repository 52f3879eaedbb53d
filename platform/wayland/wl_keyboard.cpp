// The compositor's keyboard on the Wayland side. Allegro started without a
// system of its own (SYSTEM_NONE) has no keyboard driver, so the program
// gives it one: install_keyboard takes the first driver of
// `_keyboard_driver_list` when the system names none, and the program's
// own list replaces the library's (as the sound's driver list does,
// platform/linux/i_sound.cpp). On X11 the X system's own list is used and
// this one is never looked at.
//
// Each key from the compositor goes to Allegro as the X11 driver hands it
// over: `_handle_key_press(character, scancode)` and
// `_handle_key_release(scancode)` (<allegro/internal/aintern.h>), the
// scancode from the key's place on the keyboard (evdev's code, as a DOS
// scancode names the key), the character from the compositor's keymap
// (xkbcommon), -1 for a modifier. The driver's `autorepeat` is FALSE, as
// X11's: Allegro makes no repeats of its own (and needs no timer), and a
// held key repeats at the compositor's rate and delay
// (wl_keyboard.repeat_info), made here from the loop's waits
// (wl_keyboard_repeat_due_ns). tests/e2e/test_wayland.py (keys, a key
// held) fails if any of it changes.
#include "platform/wayland/wl_keyboard.h"

#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/i_clock.h"

// Allegro's scancode for each evdev key code (linux/input-event-codes.h,
// whose names clash with Allegro's); 0 for a key Allegro has no name for.
struct KeyPlace {
    unsigned char evdev;
    unsigned char scancode;
};
static const KeyPlace KEY_PLACES[] = {
    {1, KEY_ESC},        {2, KEY_1},         {3, KEY_2},          {4, KEY_3},          {5, KEY_4},
    {6, KEY_5},          {7, KEY_6},         {8, KEY_7},          {9, KEY_8},          {10, KEY_9},
    {11, KEY_0},         {12, KEY_MINUS},    {13, KEY_EQUALS},    {14, KEY_BACKSPACE}, {15, KEY_TAB},
    {16, KEY_Q},         {17, KEY_W},        {18, KEY_E},         {19, KEY_R},         {20, KEY_T},
    {21, KEY_Y},         {22, KEY_U},        {23, KEY_I},         {24, KEY_O},         {25, KEY_P},
    {26, KEY_OPENBRACE}, {27, KEY_CLOSEBRACE}, {28, KEY_ENTER},   {29, KEY_LCONTROL},  {30, KEY_A},
    {31, KEY_S},         {32, KEY_D},        {33, KEY_F},         {34, KEY_G},         {35, KEY_H},
    {36, KEY_J},         {37, KEY_K},        {38, KEY_L},         {39, KEY_COLON},     {40, KEY_QUOTE},
    {41, KEY_TILDE},     {42, KEY_LSHIFT},   {43, KEY_BACKSLASH}, {44, KEY_Z},         {45, KEY_X},
    {46, KEY_C},         {47, KEY_V},        {48, KEY_B},         {49, KEY_N},         {50, KEY_M},
    {51, KEY_COMMA},     {52, KEY_STOP},     {53, KEY_SLASH},     {54, KEY_RSHIFT},    {55, KEY_ASTERISK},
    {56, KEY_ALT},       {57, KEY_SPACE},    {58, KEY_CAPSLOCK},  {59, KEY_F1},        {60, KEY_F2},
    {61, KEY_F3},        {62, KEY_F4},       {63, KEY_F5},        {64, KEY_F6},        {65, KEY_F7},
    {66, KEY_F8},        {67, KEY_F9},       {68, KEY_F10},       {69, KEY_NUMLOCK},   {70, KEY_SCRLOCK},
    {71, KEY_7_PAD},     {72, KEY_8_PAD},    {73, KEY_9_PAD},     {74, KEY_MINUS_PAD}, {75, KEY_4_PAD},
    {76, KEY_5_PAD},     {77, KEY_6_PAD},    {78, KEY_PLUS_PAD},  {79, KEY_1_PAD},     {80, KEY_2_PAD},
    {81, KEY_3_PAD},     {82, KEY_0_PAD},    {83, KEY_DEL_PAD},   {86, KEY_BACKSLASH2}, {87, KEY_F11},
    {88, KEY_F12},       {96, KEY_ENTER_PAD}, {97, KEY_RCONTROL}, {98, KEY_SLASH_PAD}, {99, KEY_PRTSCR},
    {100, KEY_ALTGR},    {102, KEY_HOME},    {103, KEY_UP},       {104, KEY_PGUP},     {105, KEY_LEFT},
    {106, KEY_RIGHT},    {107, KEY_END},     {108, KEY_DOWN},     {109, KEY_PGDN},     {110, KEY_INSERT},
    {111, KEY_DEL},      {119, KEY_PAUSE},   {125, KEY_LWIN},     {126, KEY_RWIN},     {127, KEY_MENU},
};
enum { EVDEV_CODES = 128 };
static unsigned char scancode_of[EVDEV_CODES];

static struct {
    wl_keyboard *keyboard;
    xkb_context *context;
    xkb_keymap *keymap;
    xkb_state *state;
    // Which scancodes the compositor has down on the window.
    bool down[KEY_MAX];
    // The compositor's repeat: keys a second (0: none) and the delay.
    int rate;
    int delay_ms;
    bool once;
    // The key that repeats: its evdev code (-1: none), and when next.
    int repeat_code;
    int64_t repeat_ns;
} kb = {nullptr, nullptr, nullptr, nullptr, {}, 25, 600, false, -1, INT64_MAX};

static int scancode_for(uint32_t code)
{
    return code < EVDEV_CODES ? scancode_of[code] : 0;
}

// The character the keymap gives the key now, as X11's driver finds it:
// -1 for a modifier (it goes to key[] but not into the key buffer), 0 for
// a key without one (F1, a keypad key with Num Lock off).
static int character_for(uint32_t code, int scancode)
{
    if (scancode >= KEY_MODIFIERS)
        return -1;
    if (kb.state == nullptr)
        return 0;
    uint32_t c = xkb_state_key_get_utf32(kb.state, code + 8);
    return c < 0x110000 ? (int)c : 0;
}

static void press(uint32_t code)
{
    int scancode = scancode_for(code);
    if (scancode == 0)
        return;
    kb.down[scancode] = true;
    _handle_key_press(character_for(code, scancode), scancode);
}

static void release(uint32_t code)
{
    int scancode = scancode_for(code);
    if (scancode == 0)
        return;
    kb.down[scancode] = false;
    _handle_key_release(scancode);
}

static void release_all()
{
    for (int s = 1; s < KEY_MAX; s++) {
        if (kb.down[s]) {
            kb.down[s] = false;
            _handle_key_release(s);
        }
    }
    kb.repeat_code = -1;
    kb.repeat_ns = INT64_MAX;
}

static void on_keymap(void *, wl_keyboard *, uint32_t format, int32_t fd, uint32_t size)
{
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
        close(fd);
        return;
    }
    void *text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (text == MAP_FAILED)
        return;
    if (kb.context == nullptr)
        kb.context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap *keymap = kb.context == nullptr ? nullptr
                                               : xkb_keymap_new_from_buffer(kb.context, (const char *)text, size - 1,
                                                                            XKB_KEYMAP_FORMAT_TEXT_V1,
                                                                            XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(text, size);
    if (keymap == nullptr)
        return;
    if (kb.state != nullptr)
        xkb_state_unref(kb.state);
    if (kb.keymap != nullptr)
        xkb_keymap_unref(kb.keymap);
    kb.keymap = keymap;
    kb.state = xkb_state_new(keymap);
}

static void on_enter(void *, wl_keyboard *, uint32_t, wl_surface *, wl_array *)
{
    // The keys already down when the window gets the keyboard were
    // pressed for another: they are not pressed again here.
}

// The keyboard gone to another window: its keys are let go of, as
// Allegro's X11 driver does when its window loses the focus.
static void on_leave(void *, wl_keyboard *, uint32_t, wl_surface *)
{
    release_all();
}

static void on_key(void *, wl_keyboard *, uint32_t, uint32_t, uint32_t code, uint32_t state)
{
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED) {
        press(code);
        bool repeats = kb.keymap != nullptr && xkb_keymap_key_repeats(kb.keymap, code + 8);
        if (repeats && kb.rate > 0 && scancode_for(code) != 0) {
            kb.repeat_code = (int)code;
            kb.repeat_ns = monotonic_ns() + (int64_t)kb.delay_ms * 1000000LL;
        }
    } else {
        release(code);
        if ((int)code == kb.repeat_code) {
            kb.repeat_code = -1;
            kb.repeat_ns = INT64_MAX;
        }
    }
}

static void on_modifiers(void *, wl_keyboard *, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked,
                         uint32_t group)
{
    if (kb.state != nullptr)
        xkb_state_update_mask(kb.state, depressed, latched, locked, 0, 0, group);
}

static void on_repeat_info(void *, wl_keyboard *, int32_t rate, int32_t delay)
{
    kb.rate = rate > 0 ? rate : 0;
    kb.delay_ms = delay > 0 ? delay : 0;
    if (kb.rate == 0) {
        kb.repeat_code = -1;
        kb.repeat_ns = INT64_MAX;
    }
}

static const wl_keyboard_listener keyboard_listener = {
    on_keymap, on_enter, on_leave, on_key, on_modifiers, on_repeat_info,
};

static void on_capabilities(void *, wl_seat *seat, uint32_t caps)
{
    bool has = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (has && kb.keyboard == nullptr) {
        kb.keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(kb.keyboard, &keyboard_listener, nullptr);
    } else if (!has && kb.keyboard != nullptr) {
        release_all();
        wl_keyboard_destroy(kb.keyboard);
        kb.keyboard = nullptr;
    }
}

static void on_seat_name(void *, wl_seat *, const char *)
{
}

static const wl_seat_listener seat_listener = {on_capabilities, on_seat_name};

void wl_keyboard_use_seat(wl_seat *seat)
{
    for (const KeyPlace &k : KEY_PLACES)
        scancode_of[k.evdev] = k.scancode;
    wl_seat_add_listener(seat, &seat_listener, nullptr);
}

void wl_keyboard_take_once(bool once)
{
    kb.once = once;
}

bool wl_keyboard_key_down(int scancode)
{
    return scancode > 0 && scancode < KEY_MAX && kb.down[scancode];
}

int64_t wl_keyboard_repeat_due_ns()
{
    return kb.once ? INT64_MAX : kb.repeat_ns;
}

void wl_keyboard_repeat(int64_t now_ns)
{
    if (kb.once || kb.repeat_code < 0 || now_ns < kb.repeat_ns)
        return;
    int64_t period = 1000000000LL / kb.rate;
    press((uint32_t)kb.repeat_code);
    kb.repeat_ns += period;
    // A loop that was held up does not make up the repeats it missed.
    if (kb.repeat_ns <= now_ns)
        kb.repeat_ns = now_ns + period;
}

// The driver Allegro's install_keyboard takes.
static int wayland_keyboard_init()
{
    return 0;
}

static void wayland_keyboard_exit()
{
}

#define KEYBOARD_WAYLAND AL_ID('W', 'L', 'K', 'B')

static KEYBOARD_DRIVER keyboard_wayland = {
    KEYBOARD_WAYLAND, "", "", "Wayland keyboard", FALSE, wayland_keyboard_init, wayland_keyboard_exit,
    nullptr,          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

_DRIVER_INFO _keyboard_driver_list[] = {
    {KEYBOARD_WAYLAND, &keyboard_wayland, TRUE},
    {0, nullptr, 0},
};

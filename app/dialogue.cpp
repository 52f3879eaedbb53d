// The dialogue before the panel: the introduction and the sound menu, in
// the terminal or on a text screen in the program's window.
#include "app/dialogue.h"

#include <allegro.h>
#include <cstdlib>

#include "app/options.h"
#include "app/startup.h"
#include "input/keys.h"
#include "loop/console_print.h"
#include "platform/i_console.h"
#include "video/textscreen.h"

const char INTRO_TEXT[] =
    "Vornquist v0.11 - A useless novelty program\n"
    "Made by the Vornquist team, a small desk-clock workshop\n"
    "\n"
    "This program has no specific value, except for those who wish to pretend\n"
    "that their desk clock is far more than a clock.\n"
    "\n"
    "So far, all this does is work as a fancy computer clock.  The graphics\n"
    "included here are FAR from perfect, I know.  :)  Anyway, simple usage:\n"
    "\n"
    "* Enter your destination time on your keypad.  (Make sure to ENTER it!)\n"
    "* Should have all known calender tricks (30/31st end of month, and leap\n"
    "  years are correctly figured, I THINK)\n"
    "* \"Last Time Departed\" is recorded when you exit, whatever your \"Destination\n"
    "  Time\" was.  (Sorry, I couldn't think of any other good use until\n"
    "  we can \"time travel\" :)\n"
    "* Press F1 to capture a BMP of your destination time if you want,\n"
    "  show off to your friends where you would go ;)\n"
    "\n"
    "This program is really not bad for something written within 5 hours :)\n"
    "\n"
    "Questions and bug reports: see the README that came with this program.\n"
    "\n"
    "-- Press any key to start --";

const char SOUND_MENU_TEXT[] =
    "Sound card mode (press number next to desired selection):\n"
    "\n"
    "1) Sound Blaster 1.0\n"
    "2) Sound Blaster 2.0 (works for almost anything SB compatable)\n"
    "3) Sound Blaster Pro (default for most)\n"
    "4) Sound Blaster 16";

int run_console_dialogue()
{
    console_prompt_key(INTRO_TEXT);
    console_clear();
    int menu_key = console_prompt_key(SOUND_MENU_TEXT);
    // The menu's last line has no line end of its own. It gets one once the
    // key is read, so that whatever the terminal shows next, a message or
    // the shell's prompt after the quit, starts on a line of its own.
    console_print("\n");
    return menu_key;
}


int run_window_dialogue(const LaunchOptions &options)
{
    char why[256];
    // A key ends the dialogue's sleep between looks at the key buffer.
    start_keyboard();
    // A key held at the introduction does not answer the menu too.
    take_held_keys_once(true);
    int scale = options.scale == OPTION_UNSET ? 0 : options.scale;
    if (!open_text_screen(scale, options.fullscreen == 1, why, sizeof why))
        start_failed("%s", why);

    text_print(INTRO_TEXT);
    if (text_prompt_key() < 0)
        exit(0);
    text_clear();
    text_print(SOUND_MENU_TEXT);
    int menu_scancode = 0;
    int menu_key = text_prompt_key(&menu_scancode);
    if (menu_key < 0)
        exit(0);
    // Keys typed after the menu key are not the panel's, as keys typed at
    // the terminal never were; nor is the menu key itself, held on or
    // repeated.
    hold_back_key(menu_scancode);
    empty_key_buffer();
    take_held_keys_once(false);
    return menu_key;
}

int choose_sound(const LaunchOptions &options, bool no_console_input)
{
    if (options.sound != OPTION_UNSET)
        return '0' + options.sound;
    if (no_console_input)
        return run_window_dialogue(options);
    return run_console_dialogue();
}

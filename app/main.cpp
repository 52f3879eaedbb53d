// Vornquist: a desk clock with three read-outs, the Destination Time, the
// present time and the Last Time Departed.

#include <allegro.h>

#include "app/dialogue.h"
#include "app/frame_loop.h"
#include "app/options.h"
#include "app/startup.h"
#include "platform/i_console.h"
#include "platform/i_files.h"

int main(int argc, char **argv)
{
    // --help, --version and a bad command line end here, before the
    // terminal or anything else is touched.
    int status = 0;
    if (!read_command_line(argc, argv, &status) || !enter_user_directory(&status))
        return status;
    // Before the library opens its connection, which could otherwise take
    // a closed standard input's place.
    bool no_console_input = console_has_no_input();
    start_library();
    int menu_key = choose_sound(no_console_input);
    start_up(menu_key);
    run_frame_loop();
    shut_down();
    return 0;
}
END_OF_MAIN()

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
    LaunchOptions options = UNSET_OPTIONS;
    if (!read_command_line(argc, argv, &options, &status) || !enter_user_directory(&status))
        return status;
    // Before the library opens its connection, which could otherwise take
    // a closed standard input's place.
    bool no_console_input = console_has_no_input();
    start_library(&options);
    int menu_key = choose_sound(options, no_console_input);
    // The frame loop's state; static, as a display lost while the library
    // shuts down after main returns still saves its destination.
    static FrameState frame;
    start_up(&frame, options, menu_key);
    run_frame_loop(&frame);
    shut_down(frame);
    return 0;
}
END_OF_MAIN()

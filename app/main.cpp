// Vornquist: a desk clock with three read-outs, the Destination Time, the
// present time and the Last Time Departed.

#include <allegro.h>

#include "app/frame_loop.h"
#include "app/startup.h"
#include "platform/i_signal.h"

int main()
{
    install_signal_handlers();
    int menu_key = run_console_dialogue();
    start_up(menu_key);
    run_frame_loop();
    shut_down();
    return 0;
}
END_OF_MAIN()

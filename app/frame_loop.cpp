#include "app/frame_loop.h"

#include <allegro.h>

#include "panel/panel.h"
#include "platform/i_pacing.h"
#include "platform/i_signal.h"
#include "sound/cues.h"
#include "timekeeping/entry.h"
#include "timekeeping/last_departed.h"
#include "timekeeping/tick.h"
#include "timekeeping/time_slots.h"

bool frame_step()
{
    if (key[KEY_ESC] || quit_requested())
        return false;

    draw_panel_background();
    sample_present_time();
    draw_time_rows(error_hold != 0);

    // Exactly one phase: the first that applies.
    if (error_hold != 0)
        error_hold_step();
    else if (wipe_counter != WIPE_DONE)
        wipe_in_step();
    else
        entry_step();  // the commit wait, or the entry phase

    present_frame();
    return true;
}

void run_frame_loop()
{
    begin_quit_requests();
    start_frame_pacing();
    while (frame_step())
        wait_for_next_frame();
}

void shut_down()
{
    stop_half_second_tick();
    play_cue(cue_shutdown);
    rest(500);
    show_bare_panel();
    rest(500);
    save_last_departed();
}

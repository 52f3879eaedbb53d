// The frame loop and the shut-down sequence. What runs, and where:
//
// - each frame, frame_step below: the menu key's hold looked at (a key
//   still held from the dialogue), the panel drawn, the present time read,
//   the work of the frame's phase (the error hold, the wipe-in, or entry
//   and F1), the frame put on the screen;
// - between frames, in every wait of the loop (loop/pacing), whatever it
//   waits for: the portable step, the tick's deadline (loop/deadline:
//   timekeeping/tick, which toggles the colon and plays the beep), and the
//   system's own work (platform/i_loop_io.h, loop_system_work: on X11 the
//   X connection's input handed to Allegro and the sound device fed from
//   Allegro's mixer);
// - the minute: a sleeping loop wakes at the clock's next minute
//   (sleep_until_woken below), and a key, the tick, the close button or a
//   quit signal wake it sooner (wake_frame_loop).
#include "app/frame_loop.h"

#include <allegro.h>
#include <atomic>

#include "capture/capture.h"
#include "input/keys.h"
#include "loop/pacing.h"
#include "loop/quit_requests.h"
#include "panel/panel.h"
#include "platform/i_pacing.h"
#include "sound/cues.h"
#include "timekeeping/entry.h"
#include "timekeeping/last_departed.h"
#include "timekeeping/tick.h"
#include "timekeeping/time_slots.h"

// Read by tests and benchmarks on other threads.
static std::atomic<uint32_t> frames_so_far(0);

uint32_t frames_run()
{
    return frames_so_far.load(std::memory_order_relaxed);
}

bool frame_step(FrameState *frame)
{
    let_go_of_held_key();
    if (key[KEY_ESC] || quit_requested())
        return false;

    draw_panel_background();
    sample_present_time(&frame->slots);
    draw_time_rows(frame->slots, frame->error_hold != 0);

    // Exactly one phase: the first that applies.
    if (frame->error_hold != 0)
        error_hold_step(frame);
    else if (frame->wipe != WIPE_DONE)
        wipe_in_step(&frame->wipe);
    else
        entry_step(frame);  // the commit wait, or the entry phase

    present_frame();
    frames_so_far.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// An entry-phase frame that changed nothing and left nothing to do: no key
// is down, held back or waiting, no hold or wipe runs, no capture latch
// waits for F1 to be seen up. Until a key, the tick or the clock's next minute comes, every
// frame would be the same picture.
static bool nothing_to_do(const FrameState &frame)
{
    return frame.error_hold == 0 && frame.wipe == WIPE_DONE && !frame.capture_latch && !keypressed() &&
           !any_key_down() && !key_held_back() && !quit_requested();
}

void run_frame_loop(FrameState *frame)
{
    begin_quit_requests();
    enter_frame_loop();
    start_frame_pacing();
    int quiet_frames = 0;
    while (frame_step(frame)) {
        quiet_frames = nothing_to_do(*frame) ? quiet_frames + 1 : 0;
        if (quiet_frames < quiet_frames_before_sleep) {
            wait_for_next_frame();
            continue;
        }
        // Asleep until something can change: a key, the tick, the clock's
        // next minute, the close button or a signal. The sound device is
        // fed meanwhile while a cue plays out.
        sleep_until_woken(ms_to_next_clock_minute());
        quiet_frames = 0;
    }
    leave_frame_loop();
}

void shut_down(const FrameState &frame)
{
    stop_half_second_tick();
    play_cue(cue_shutdown);
    pause_for_ms(500);
    show_bare_panel();
    pause_for_ms(500);
    save_last_departed(frame.slots);
}

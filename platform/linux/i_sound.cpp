// The Linux side of the sound: the drivers the menu offers, and the
// program's own digital driver on ALSA's default device, which the main
// loop's waits feed from Allegro's mixer (platform/x11/i_loop_io),
// through platform/linux/sound_device.h.
//
// What this relies on in Allegro 4.4 (4.4.3.1, the release Debian ships),
// beyond its public functions; the tests in tests/on_x/test_loop_io.cpp
// (LoopIo) and tests/on_x/test_sound_device.cpp (SoundDevice) fail if any
// of it changes:
//
// - The digital driver list. A program that defines `_digi_driver_list`
//   (BEGIN_DIGI_DRIVER_LIST, <allegro/digi.h>) replaces the library's; the
//   Unix system drivers copy it into their own list at allegro_init, and
//   Debian's ALSA driver, a module, is added in front of it. Ours has an id
//   of its own (DIGI_VORNQUIST_ALSA), so install_sound finds it by that id.
// - The software mixer of <allegro/internal/aintern.h>, as Allegro's own
//   drivers use it: `_mixer_init` (samples a mix, the rate, stereo, 16-bit,
//   the voices), `_mix_some_samples` (one mix into a buffer, signed or not),
//   `_mixer_exit`, and the `_mixer_*` voice functions in the driver record.
//   The mixer locks itself; volume ramps and sweeps are its own, so
//   install_sound installs no timer for them.
#include "platform/i_sound.h"

#include <allegro.h>
#include <allegro/internal/aintern.h>

#include <alsa/asoundlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include "platform/i_clock.h"
#include "platform/linux/sound_device.h"

// The menu names four cards; Linux has none of them, so each entry stands
// for one of the Linux digital drivers. ALSA is the program's own driver,
// fed by the main loop; the default entry (key 3, and every key that is not
// 1 to 4) tries it first, then whatever works in Allegro's order.
const int SOUND_DRIVERS[SOUND_CHOICE_COUNT] = {
    DIGI_OSS,             // 1) the kernel's OSS sound devices
    DIGI_VORNQUIST_ALSA,  // 2) ALSA, named directly
    DIGI_AUTODETECT,      // 3) ALSA, or else whatever works
    DIGI_JACK,            // 4) a JACK sound server
};

static int install_quietly(int driver_id)
{
    fflush(stderr);
    int saved = dup(STDERR_FILENO);
    int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && quiet >= 0)
        dup2(quiet, STDERR_FILENO);

    int result = install_sound(driver_id, MIDI_NONE, nullptr);

    if (saved >= 0 && quiet >= 0) {
        fflush(stderr);
        dup2(saved, STDERR_FILENO);
    }
    if (quiet >= 0)
        close(quiet);
    if (saved >= 0)
        close(saved);
    return result;
}

int install_digital_driver(int driver_id)
{
    if (driver_id == DIGI_AUTODETECT && install_quietly(DIGI_VORNQUIST_ALSA) == 0)
        return 0;
    return install_quietly(driver_id);
}

// The device plays 16-bit stereo at 44,100 Hz (or the rate it offers).
// Cues are mixed a chunk at a time; while one plays, the loop keeps the
// device holding TARGET_NS of sound, so a cue started now is heard that
// long after it started whether the device was busy or at rest: a device
// that comes back from rest is first given silence to as much.
static const snd_pcm_uframes_t CHUNK_FRAMES = 256;
static const int64_t TARGET_NS = 70000000LL;
// The device is asked for periods this long. A sound server runs its graph
// at its streams' period (PipeWire's quantum follows it) while one plays,
// and every cycle wakes the server, its client thread in this process and,
// through pipewire-pulse, one process more: a beep woke each some 20 times
// in periods of 256 frames, 5 in periods of 1024. The cues are not later
// for it: what a cue waits behind is the lead the loop keeps, not the
// period.
static const snd_pcm_uframes_t PERIOD_FRAMES = 1024;
// Room for the lead and a short cue's blocks when the device comes back
// from rest, with plenty to spare.
static const snd_pcm_uframes_t BUFFER_FRAMES = 8192;
// When the device comes back from rest for a cue this short (the beep), it
// is mixed in blocks of at most MIX_AHEAD_CHUNKS, each written at once,
// with its silence after it: the loop then does not wake for every chunk
// of it. A cue started meanwhile waits behind a block: at most 29 ms later
// than usual.
static const int64_t MIX_AHEAD_NS = 60000000LL;
static const int MIX_AHEAD_CHUNKS = 5;
// Once the last voice has ended, silence goes on for this many chunks, and
// the device rests when it holds no more than one chunk of it, or once it
// has run dry: a server that takes a period at a time may take the last of
// it before it says it holds so little (PipeWire's own ALSA plugin counts a
// quantum in its delay). At the latest it rests a period and a chunk after
// all it was given has played by the clock, by when such a server has
// taken it all, for a server whose delay never comes down that far.
static const int TAIL_CHUNKS = 2;

enum { RATE_WANTED = 44100, CHANNELS = 2 };

struct SoundDevice {
    snd_pcm_t *pcm;
    unsigned rate;
    snd_pcm_uframes_t buffer;
    bool can_pause;
    snd_pcm_uframes_t period;
    bool running;   // started and not paused
    bool paused;    // paused with what it held (queued_at_pause)
    // What the device holds, as counted: frames written since `origin_ns`
    // less those played at the rate since then.
    int64_t origin_ns;
    int64_t frames_since_origin;
    // Sound mixed (a chunk, or several at once) or silence, not yet wholly
    // written: `block_frames` in all, the last `chunk_left` of them still to
    // go. Written in one call where the device has room, since every call
    // into a sound server's plugin wakes its thread.
    int16_t block[BUFFER_FRAMES * CHANNELS];
    snd_pcm_uframes_t block_frames;
    snd_pcm_uframes_t chunk_left;
    bool block_silent;   // the block is silence only (a lead or a tail)
    int silent_chunks;   // chunks mixed since the last voice ended
    int64_t rest_by_ns;  // once the tail is written, at rest by then at the latest (else 0)
    bool short_cue_left; // a short cue's next block is mixed when the lead is down
    // Statistics.
    uint64_t writes, underruns, pauses;
};

static SoundDevice dev;
static pthread_mutex_t device_lock = PTHREAD_MUTEX_INITIALIZER;
static char device_desc[128] = "";

static int64_t frames_to_ns(int64_t frames)
{
    return frames * 1000000000LL / (int64_t)dev.rate;
}

// The time that many frames take, rounded up: a wait that long finds them
// played by the count.
static int64_t frames_to_ns_up(int64_t frames)
{
    return (frames * 1000000000LL + (int64_t)dev.rate - 1) / (int64_t)dev.rate;
}

static int64_t ns_to_frames(int64_t ns)
{
    return ns * (int64_t)dev.rate / 1000000000LL;
}

static void restart_count(int64_t now, int64_t held_frames)
{
    dev.origin_ns = now;
    dev.frames_since_origin = held_frames;
}

// What the device holds by the count alone: below 0 once it has played all
// it was given.
static int64_t counted_frames(int64_t now)
{
    return dev.frames_since_origin - ns_to_frames(now - dev.origin_ns);
}

// What the device holds now: as counted from the clock, or more where the
// device says it has taken less than that (a sound server that started the
// stream late). A device with no clock of its own (ALSA's null device)
// always has room, and the count holds.
static int64_t queued_frames(int64_t now)
{
    if (!dev.running)
        return dev.paused ? dev.frames_since_origin : 0;
    int64_t left = counted_frames(now);
    if (left < 0) {
        // Played out while nobody fed it (the program was stopped, or the
        // loop came late): counted from now, from nothing. Playing out the
        // silence after the last cue is how a device may come to rest.
        if (dev.rest_by_ns == 0)
            dev.underruns++;
        restart_count(now, 0);
        left = 0;
    }
    // What the device says it holds: its delay, where it gives one (a sound
    // server counts what it has taken but not yet played as well), else
    // what its buffer holds. ALSA's pulse plugin frees room in its buffer a
    // period at a time, as the server asks for more, so there the buffer
    // may hold up to a period less than it says; the delay is the server's
    // own reckoning.
    snd_pcm_sframes_t room = snd_pcm_avail_update(dev.pcm);
    snd_pcm_sframes_t delay = 0;
    int64_t said = -1;
    if (snd_pcm_delay(dev.pcm, &delay) == 0 && delay >= 0 && delay <= (snd_pcm_sframes_t)dev.buffer)
        said = delay;
    else if (room >= 0)
        said = (int64_t)dev.buffer - room;
    if (said > left)
        left = said;
    return left > 0 ? left : 0;
}

// Any voice the mixer will still play, and the longest time one has left.
static bool voices_left(int64_t *longest_ns)
{
    bool any = false;
    int64_t longest = 0;
    for (int v = 0; v < VIRTUAL_VOICES; v++) {
        const SAMPLE *s = voice_check(v);
        if (s == nullptr)
            continue;
        int pos = voice_get_position(v);
        if (pos < 0)
            continue;
        any = true;
        int freq = voice_get_frequency(v);
        if (freq > 0 && (unsigned long)pos < s->len) {
            int64_t left = (int64_t)(s->len - (unsigned long)pos) * 1000000000LL / freq;
            if (left > longest)
                longest = left;
        }
    }
    if (longest_ns != nullptr)
        *longest_ns = longest;
    return any;
}


static snd_pcm_uframes_t lead_frames()
{
    return (snd_pcm_uframes_t)(ns_to_frames(TARGET_NS) - (int64_t)CHUNK_FRAMES / 2);
}

static void silence_block(int64_t frames);

// Silence, for a lead written ahead of a block that holds sound.
static const int16_t LEAD_SILENCE[BUFFER_FRAMES * CHANNELS] = {};

// Writes `frames` of silence ahead of the block, to a device just made
// ready (it has room for a buffer). False when it cannot be written.
static bool write_lead_before_block(snd_pcm_uframes_t frames)
{
    while (frames > 0) {
        snd_pcm_sframes_t n = snd_pcm_writei(dev.pcm, LEAD_SILENCE, frames);
        if (n <= 0)
            return false;
        dev.writes++;
        frames -= (snd_pcm_uframes_t)n;
        dev.frames_since_origin += n;
    }
    return true;
}

// Writes what is left of the block. False when the device has no room.
static bool write_chunk(int64_t now)
{
    while (dev.chunk_left > 0) {
        const int16_t *from = dev.block + (dev.block_frames - dev.chunk_left) * CHANNELS;
        snd_pcm_sframes_t n = snd_pcm_writei(dev.pcm, from, dev.chunk_left);
        if (n == -EAGAIN)
            return false;
        if (n == -EPIPE || n == -ESTRPIPE) {
            // Ran dry (or was suspended): started again from nothing, with
            // the lead a device woken from rest gets before what is left of
            // the block. Sound written straight to a device that has run
            // dry is cut: a sound server that read on through the underrun
            // drops what falls behind its read position, and one that takes
            // its buffer back (a rewind) to play new data at once leaves its
            // monitor with the silence it had played there.
            dev.underruns++;
            if (snd_pcm_prepare(dev.pcm) < 0)
                return false;
            restart_count(now, 0);
            dev.running = false;
            if (dev.block_silent) {
                silence_block((int64_t)lead_frames());
            } else if (!write_lead_before_block(lead_frames())) {
                return false;
            }
            continue;
        }
        if (n < 0)
            return false;
        dev.writes++;
        dev.chunk_left -= (snd_pcm_uframes_t)n;
        dev.frames_since_origin += n;
        if (!dev.running) {
            dev.running = true;
            if (snd_pcm_state(dev.pcm) == SND_PCM_STATE_PREPARED)
                snd_pcm_start(dev.pcm);
        }
    }
    return true;
}

enum { BLOCK_CHUNKS = BUFFER_FRAMES / CHUNK_FRAMES };

// `chunks` chunks mixed one after the other into the block (at most as
// many as it holds).
static void mix_chunks(int chunks)
{
    if (chunks > BLOCK_CHUNKS)
        chunks = BLOCK_CHUNKS;
    for (int i = 0; i < chunks; i++)
        _mix_some_samples((uintptr_t)(dev.block + (size_t)i * CHUNK_FRAMES * CHANNELS), 0, TRUE);
    dev.block_frames = dev.chunk_left = (snd_pcm_uframes_t)chunks * CHUNK_FRAMES;
    dev.block_silent = false;
}

static void mix_chunk()
{
    mix_chunks(1);
}

static void silence_block(int64_t frames)
{
    if (frames > (int64_t)BUFFER_FRAMES)
        frames = BUFFER_FRAMES;
    memset(dev.block, 0, (size_t)frames * CHANNELS * sizeof dev.block[0]);
    dev.block_frames = dev.chunk_left = (snd_pcm_uframes_t)frames;
    dev.block_silent = true;
}

// Silence until the device holds the usual lead: the target less half a
// chunk, where a cue lands on average while the device is busy. One write:
// what the device has no room for yet is written when it has.
static void top_up_lead(int64_t now)
{
    int64_t lead = (int64_t)lead_frames();
    int64_t q = queued_frames(now);
    if (q < lead && dev.chunk_left == 0) {
        silence_block(lead - q);
        write_chunk(now);
    }
    dev.silent_chunks = 0;
}

// Back from rest for a cue: the device plays on from where it paused (or
// from nothing), topped up with silence so that the cue sounds as late
// after it started as one does while the device is busy.
static void wake_device(int64_t now)
{
    int64_t held = dev.paused ? dev.frames_since_origin : 0;
    bool resumed = false;
    if (dev.paused) {
        resumed = snd_pcm_pause(dev.pcm, 0) == 0;
        if (!resumed) {
            snd_pcm_drop(dev.pcm);
            snd_pcm_prepare(dev.pcm);
            held = 0;
        }
        dev.paused = false;
    } else {
        snd_pcm_state_t s = snd_pcm_state(dev.pcm);
        if (s != SND_PCM_STATE_PREPARED && s != SND_PCM_STATE_RUNNING) {
            snd_pcm_drop(dev.pcm);
            snd_pcm_prepare(dev.pcm);
        }
    }
    restart_count(now, held);
    dev.running = resumed;
    top_up_lead(now);
}

static void rest_device(int64_t now)
{
    dev.rest_by_ns = 0;
    if (dev.can_pause && snd_pcm_pause(dev.pcm, 1) == 0) {
        dev.frames_since_origin = queued_frames(now);
        dev.paused = true;
    } else {
        // Stopped; the silence it still held is dropped.
        snd_pcm_drop(dev.pcm);
        snd_pcm_prepare(dev.pcm);
        dev.paused = false;
        dev.frames_since_origin = 0;
    }
    dev.running = false;
    dev.pauses++;
}

// Once the last silence is written: the device rests when it holds no more
// than a chunk, or has run dry, and at the latest a period and a chunk after
// all it was given has played by the clock.
static void plan_rest(int64_t now)
{
    if (dev.rest_by_ns != 0)
        return;
    int64_t left = counted_frames(now);
    dev.rest_by_ns = now + frames_to_ns((left > 0 ? left : 0) + (int64_t)dev.period + (int64_t)CHUNK_FRAMES);
}

// The next block of a short cue whose longest voice has `longest_ns` left:
// the rest of it and its silence after it when that fits a block, else a
// block, the rest to come once the device holds no more than the lead.
static void mix_short_cue_block(int64_t now, int64_t longest_ns)
{
    int64_t frames = ns_to_frames(longest_ns) + TAIL_CHUNKS * (int64_t)CHUNK_FRAMES;
    int chunks = (int)((frames + CHUNK_FRAMES - 1) / CHUNK_FRAMES);
    dev.short_cue_left = chunks > MIX_AHEAD_CHUNKS;
    mix_chunks(dev.short_cue_left ? MIX_AHEAD_CHUNKS : chunks);
    bool written = write_chunk(now);
    dev.silent_chunks = dev.short_cue_left ? 0 : TAIL_CHUNKS;
    // The cue and its silence are all in: the loop wakes next to rest the
    // device, not to look for more to mix.
    if (written && !dev.short_cue_left)
        plan_rest(now);
}

// Under device_lock. Feeds the device what is due now.
static void feed_locked(int64_t now)
{
    if (dev.pcm == nullptr)
        return;
    // Run dry: on the silence after the last cue before the loop came to
    // rest it, or while a cue played, the loop held up longer than the
    // lead. At rest, so that a cue now wakes it as one at rest, with a lead
    // of silence first: sound written straight to a device that ran dry
    // is cut (see write_chunk). What the device says first (its pointer),
    // since a plugin may notice only then.
    if (dev.running) {
        snd_pcm_avail_update(dev.pcm);
        if (snd_pcm_state(dev.pcm) == SND_PCM_STATE_XRUN) {
            if (dev.rest_by_ns == 0)
                dev.underruns++;
            rest_device(now);
        }
    }
    int64_t longest = 0;
    bool voices = voices_left(&longest);
    bool led = false;  // a lead was just given to a cue
    if (!dev.running) {
        if (!voices)
            return;
        wake_device(now);
        led = true;
        // A short cue alone: its first block now.
        if (longest <= MIX_AHEAD_NS) {
            if (dev.chunk_left > 0 && !write_chunk(now))
                return;
            mix_short_cue_block(now, longest);
            return;
        }
    }
    if (dev.chunk_left > 0 && !write_chunk(now))
        return;
    if (dev.short_cue_left) {
        // Its next block once the device holds no more than the lead,
        // unless a longer cue has started meanwhile: that is mixed a chunk
        // at a time, as any other.
        if (!voices || longest > (int64_t)MIX_AHEAD_CHUNKS * frames_to_ns(CHUNK_FRAMES)) {
            dev.short_cue_left = false;
        } else {
            if (queued_frames(now) < ns_to_frames(TARGET_NS))
                mix_short_cue_block(now, longest);
            return;
        }
    }
    // A cue that comes while the device plays out silence (or a short cue
    // mixed ahead) waits for as much lead as one that comes to a device at
    // rest.
    if (voices && dev.silent_chunks > 0) {
        top_up_lead(now);
        led = true;
    }
    // A cue's first chunk follows the lead it was given at once, whatever
    // the device says it holds beyond what it was given: a sound server may
    // count its own latency in its delay (PipeWire's own ALSA plugin does),
    // and a cue held back for it would be heard later than one that came
    // to a busy device, and could start with one that came after it.
    int64_t target = ns_to_frames(TARGET_NS);
    while ((led && voices && dev.chunk_left == 0) || queued_frames(now) < target) {
        led = false;
        if (!voices && dev.silent_chunks >= TAIL_CHUNKS)
            break;
        mix_chunk();
        if (!write_chunk(now))
            return;
        if (voices)
            dev.silent_chunks = 0;
        else
            dev.silent_chunks++;
        voices = voices_left(nullptr);
    }
    if (voices || dev.silent_chunks < TAIL_CHUNKS || dev.chunk_left > 0) {
        dev.rest_by_ns = 0;
        return;
    }
    plan_rest(now);
    if (queued_frames(now) <= (int64_t)CHUNK_FRAMES || snd_pcm_state(dev.pcm) == SND_PCM_STATE_XRUN ||
        now >= dev.rest_by_ns)
        rest_device(now);
}

void feed_sound_device()
{
    pthread_mutex_lock(&device_lock);
    feed_locked(monotonic_ns());
    pthread_mutex_unlock(&device_lock);
}

int64_t sound_device_due_ns()
{
    pthread_mutex_lock(&device_lock);
    int64_t due = INT64_MAX;
    if (dev.pcm != nullptr) {
        int64_t now = monotonic_ns();
        if (dev.running) {
            int64_t q = queued_frames(now);
            if (dev.chunk_left > 0) {
                due = now + frames_to_ns(CHUNK_FRAMES) / 2;  // the device had no room
            } else if (dev.rest_by_ns != 0) {
                // Resting once it holds no more than a chunk, or has run
                // dry by the count, or at the latest by rest_by_ns.
                int64_t left = q - (int64_t)CHUNK_FRAMES;
                int64_t counted = counted_frames(now);
                if (counted < left)
                    left = counted;
                due = left > 0 ? now + frames_to_ns_up(left) : dev.rest_by_ns;
            } else {
                // The next chunk once the device holds less than the target.
                due = now + frames_to_ns(q - ns_to_frames(TARGET_NS) + (int64_t)CHUNK_FRAMES);
            }
            if (due < now)
                due = now;
        } else if (voices_left(nullptr)) {
            due = now;
        }
    }
    pthread_mutex_unlock(&device_lock);
    return due;
}

void start_cue_voice(const SAMPLE *cue, int volume)
{
    pthread_mutex_lock(&device_lock);
    play_sample(cue, volume, 128, 1000, 0);
    // Mixed at once: a cue started now is as late as any other.
    feed_locked(monotonic_ns());
    pthread_mutex_unlock(&device_lock);
}

SoundDeviceState sound_device_state()
{
    pthread_mutex_lock(&device_lock);
    SoundDeviceState s;
    s.open = dev.pcm != nullptr;
    s.playing = dev.running;
    s.queued_ns = dev.pcm != nullptr ? frames_to_ns(queued_frames(monotonic_ns())) : 0;
    s.writes = dev.writes;
    s.underruns = dev.underruns;
    s.pauses = dev.pauses;
    pthread_mutex_unlock(&device_lock);
    return s;
}

// The driver record's functions.

static int open_pcm(snd_pcm_t **pcm)
{
    return snd_pcm_open(pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
}

static int own_detect(int input)
{
    if (input)
        return FALSE;
    snd_pcm_t *pcm = nullptr;
    if (open_pcm(&pcm) < 0)
        return FALSE;
    snd_pcm_close(pcm);
    return TRUE;
}

static bool set_up_pcm(snd_pcm_t *pcm)
{
    snd_pcm_hw_params_t *hw;
    snd_pcm_hw_params_alloca(&hw);
    unsigned rate = RATE_WANTED;
    snd_pcm_uframes_t period = PERIOD_FRAMES;
    snd_pcm_uframes_t buffer = BUFFER_FRAMES;
    if (snd_pcm_hw_params_any(pcm, hw) < 0 ||
        snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16) < 0 ||
        snd_pcm_hw_params_set_channels(pcm, hw, CHANNELS) < 0 ||
        snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr) < 0 ||
        snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr) < 0 ||
        snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer) < 0 ||
        snd_pcm_hw_params(pcm, hw) < 0)
        return false;
    dev.rate = rate;
    dev.buffer = buffer;
    dev.period = period;
    dev.can_pause = snd_pcm_hw_params_can_pause(hw) != 0;

    snd_pcm_sw_params_t *sw;
    snd_pcm_sw_params_alloca(&sw);
    // Started by hand once the first write is in, and stopped by the loop,
    // never by the library.
    if (snd_pcm_sw_params_current(pcm, sw) < 0 ||
        snd_pcm_sw_params_set_start_threshold(pcm, sw, period) < 0 ||
        snd_pcm_sw_params_set_avail_min(pcm, sw, period) < 0 || snd_pcm_sw_params(pcm, sw) < 0)
        return false;
    return true;
}



extern DIGI_DRIVER own_driver_record;

static int own_init(int input, int voices)
{
    if (input)
        return -1;
    snd_pcm_t *pcm = nullptr;
    if (open_pcm(&pcm) < 0) {
        ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, "cannot open the ALSA device");
        return -1;
    }
    memset(&dev, 0, sizeof dev);
    if (!set_up_pcm(pcm)) {
        snd_pcm_close(pcm);
        ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, "the ALSA device takes no 16-bit stereo stream");
        return -1;
    }
    own_driver_record.voices = voices;
    if (_mixer_init((int)CHUNK_FRAMES * CHANNELS, (int)dev.rate, TRUE, TRUE, &own_driver_record.voices) != 0) {
        snd_pcm_close(pcm);
        ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, "cannot start the software mixer");
        return -1;
    }
    snd_pcm_prepare(pcm);
    pthread_mutex_lock(&device_lock);
    dev.pcm = pcm;
    pthread_mutex_unlock(&device_lock);
    snprintf(device_desc, sizeof device_desc, "ALSA 'default', fed by the main loop: 16 bits, stereo, %u Hz",
             dev.rate);
    own_driver_record.desc = device_desc;
    return 0;
}

static void own_exit(int input)
{
    if (input)
        return;
    pthread_mutex_lock(&device_lock);
    snd_pcm_t *pcm = dev.pcm;
    dev.pcm = nullptr;
    pthread_mutex_unlock(&device_lock);
    if (pcm != nullptr) {
        // What it still holds plays out (a buffer at most).
        if (dev.running) {
            snd_pcm_nonblock(pcm, 0);
            snd_pcm_drain(pcm);
        }
        snd_pcm_close(pcm);
    }
    _mixer_exit();
}

static int own_mixer_volume(int volume)
{
    (void)volume;
    return 0;
}

static int own_get_mixer_volume()
{
    return -1;
}

static int own_buffer_size()
{
    return (int)CHUNK_FRAMES;
}

static DIGI_DRIVER make_own_driver()
{
    DIGI_DRIVER d;
    memset(&d, 0, sizeof d);
    d.id = DIGI_VORNQUIST_ALSA;
    d.name = d.desc = d.ascii_name = "ALSA (main loop)";
    d.max_voices = MIXER_MAX_SFX;
    d.def_voices = MIXER_DEF_SFX;
    d.detect = own_detect;
    d.init = own_init;
    d.exit = own_exit;
    d.set_mixer_volume = own_mixer_volume;
    d.get_mixer_volume = own_get_mixer_volume;
    d.buffer_size = own_buffer_size;
    d.init_voice = _mixer_init_voice;
    d.release_voice = _mixer_release_voice;
    d.start_voice = _mixer_start_voice;
    d.stop_voice = _mixer_stop_voice;
    d.loop_voice = _mixer_loop_voice;
    d.get_position = _mixer_get_position;
    d.set_position = _mixer_set_position;
    d.get_volume = _mixer_get_volume;
    d.set_volume = _mixer_set_volume;
    d.ramp_volume = _mixer_ramp_volume;
    d.stop_volume_ramp = _mixer_stop_volume_ramp;
    d.get_frequency = _mixer_get_frequency;
    d.set_frequency = _mixer_set_frequency;
    d.sweep_frequency = _mixer_sweep_frequency;
    d.stop_frequency_sweep = _mixer_stop_frequency_sweep;
    d.get_pan = _mixer_get_pan;
    d.set_pan = _mixer_set_pan;
    d.sweep_pan = _mixer_sweep_pan;
    d.stop_pan_sweep = _mixer_stop_pan_sweep;
    d.set_echo = _mixer_set_echo;
    d.set_tremolo = _mixer_set_tremolo;
    d.set_vibrato = _mixer_set_vibrato;
    return d;
}

DIGI_DRIVER own_driver_record = make_own_driver();

// The program's driver list: ours, autodetected first of the list (the
// library's modules come before it).
BEGIN_DIGI_DRIVER_LIST
{DIGI_VORNQUIST_ALSA, &own_driver_record, TRUE},
END_DIGI_DRIVER_LIST

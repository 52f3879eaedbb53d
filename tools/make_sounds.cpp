// make_sounds: generates the fifteen cue samples used by Vornquist.
//
//   make_sounds OUTDIR
//
// Writes sec_beep.wav, startup.wav, error.wav, enter.wav, shutdown.wav and
// 0.wav .. 9.wav into OUTDIR as mono 16-bit PCM WAV at 22050 Hz.
//
// All cues are played on one "instrument": a band-limited, softened square
// voice built from odd harmonics, shaped by the same raised-cosine attack /
// exponential decay envelope and coloured by the same gentle low-pass, so the
// clock sounds like a single small electronic device.
//
// The output is byte-for-byte reproducible: there is no clock or rand() input,
// the only noise source is a fixed-seed xorshift generator, and every cue is
// rendered with plain double arithmetic before being rounded to 16 bits.
//
// Build: g++ -std=c++17 -O2 -Wall -Wextra tools/make_sounds.cpp -o make_sounds

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;
constexpr double kNyquist = kRate / 2.0;

// Every cue peaks at -3 dBFS so they all sit at one loudness.
constexpr double kPeakTarget = 23197.0;  // 0.708 * 32767

// Raised-cosine fade applied at both ends of every cue, after the speaker
// filter and before the level is set.
constexpr double kEdgeFadeSec = 0.004;

// Corner of the one-pole low-pass that stands in for the small speaker.
constexpr double kSpeakerCutoffHz = 6000.0;

using Buffer = std::vector<double>;

int samples_for(double seconds) {
    return static_cast<int>(std::lround(seconds * kRate));
}

// Smooth 0 -> 1 ramp over x in [0, 1] (half a cosine period).
double raised_cosine(double x) {
    if (x <= 0.0) return 0.0;
    if (x >= 1.0) return 1.0;
    return 0.5 - 0.5 * std::cos(kPi * x);
}

// ---------------------------------------------------------------------------
// The voice
// ---------------------------------------------------------------------------

// Weight of harmonic n (odd) at fundamental f.  'bright' in (0, 1] sets how
// quickly the upper harmonics roll off: 1 gives a full square, small values
// approach a sine.  Harmonics approaching Nyquist are faded out smoothly so a
// sweeping pitch never makes a partial pop in or out, and nothing aliases.
double harmonic_weight(int n, double f, double bright) {
    const double hf = n * f;
    const double lo = 0.72 * kNyquist;
    const double hi = 0.92 * kNyquist;
    if (hf >= hi) return 0.0;
    double w = (1.0 / n) * std::pow(bright, 0.5 * (n - 1));
    if (hf > lo) w *= 1.0 - raised_cosine((hf - lo) / (hi - lo));
    return w;
}

// Upper bound on harmonics worth evaluating for a given fundamental.
int harmonic_limit(double f) {
    int n = static_cast<int>(0.92 * kNyquist / f) + 1;
    return n < 1 ? 1 : n;
}

// One sample of the voice at phase 'phase' (radians of the fundamental).
// sin(n*phase) for successive n is produced with the Chebyshev recurrence
// sin((n+1)x) = 2 cos(x) sin(nx) - sin((n-1)x), which keeps every partial
// phase-locked to the fundamental even while the pitch glides.
double voice_sample(double phase, double f, double bright) {
    const double s1 = std::sin(phase);
    const double c2 = 2.0 * std::cos(phase);
    const int limit = harmonic_limit(f);
    double prev = 0.0;  // sin(0 * phase)
    double cur = s1;    // sin(1 * phase)
    double sum = 0.0;
    for (int n = 1; n <= limit; ++n) {
        if (n & 1) {
            const double w = harmonic_weight(n, f, bright);
            if (w == 0.0) break;
            sum += w * cur;
        }
        const double next = c2 * cur - prev;
        prev = cur;
        cur = next;
    }
    return sum;
}

// Shared envelope: raised-cosine attack, exponential decay towards a floor,
// raised-cosine release over the last 'release' seconds of the note.
struct Envelope {
    double attack;   // seconds
    double tau;      // decay time constant, seconds
    double floor;    // level the decay settles towards (0..1)
    double release;  // seconds
};

double envelope_at(const Envelope& e, double t, double dur) {
    double a = raised_cosine(t / e.attack);
    double d = e.floor + (1.0 - e.floor) * std::exp(-std::max(0.0, t - e.attack) / e.tau);
    double r = raised_cosine((dur - t) / e.release);
    return a * d * r;
}

// Renders one note of constant pitch into 'buf' starting at sample 'start'.
void add_note(Buffer& buf, int start, double dur, double f, double bright,
              const Envelope& env, double gain) {
    const int n = samples_for(dur);
    const double step = 2.0 * kPi * f / kRate;
    double phase = 0.0;
    for (int i = 0; i < n && start + i < static_cast<int>(buf.size()); ++i) {
        const double t = static_cast<double>(i) / kRate;
        buf[start + i] += gain * envelope_at(env, t, dur) * voice_sample(phase, f, bright);
        phase += step;
        if (phase >= 2.0 * kPi) phase -= 2.0 * kPi;
    }
}

// ---------------------------------------------------------------------------
// Finishing: speaker colour, DC removal, edge fades, level
// ---------------------------------------------------------------------------

void speaker_lowpass(Buffer& buf) {
    const double a = 1.0 - std::exp(-2.0 * kPi * kSpeakerCutoffHz / kRate);
    double y = 0.0;
    for (double& x : buf) {
        y += a * (x - y);
        x = y;
    }
}

// Gain of the edge fade at sample i of n: raised-cosine ramps over the first
// and last kEdgeFadeSec, unity in between.
double edge_gain(int i, int n) {
    const int f = samples_for(kEdgeFadeSec);
    const int from_edge = std::min(i, n - 1 - i);
    return from_edge >= f ? 1.0 : raised_cosine(static_cast<double>(from_edge) / f);
}

// Fades both ends to silence and removes any DC.  The offset is subtracted
// in the shape of the fade window itself, so the result has zero mean and
// still starts and ends exactly at zero (subtracting a plain constant would
// leave a step at the ends, and fading afterwards would bring the DC back).
void fade_and_center(Buffer& buf) {
    const int n = static_cast<int>(buf.size());
    if (n == 0) return;
    double sum = 0.0, wsum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double g = edge_gain(i, n);
        buf[i] *= g;
        sum += buf[i];
        wsum += g;
    }
    const double offset = wsum > 0.0 ? sum / wsum : 0.0;
    for (int i = 0; i < n; ++i) buf[i] -= offset * edge_gain(i, n);
}

std::vector<int16_t> finish(Buffer buf) {
    speaker_lowpass(buf);
    fade_and_center(buf);
    double peak = 0.0;
    for (double x : buf) peak = std::max(peak, std::fabs(x));
    const double scale = peak > 0.0 ? kPeakTarget / peak : 0.0;
    std::vector<int16_t> out(buf.size());
    for (size_t i = 0; i < buf.size(); ++i) {
        long v = std::lround(buf[i] * scale);
        if (v > 32767) v = 32767;
        if (v < -32768) v = -32768;
        out[i] = static_cast<int16_t>(v);
    }
    return out;
}

// ---------------------------------------------------------------------------
// The cues
// ---------------------------------------------------------------------------

// Once a second, all day: a short, dark, quickly decaying blip.
Buffer make_sec_beep() {
    const double dur = 0.040;
    Buffer buf(samples_for(dur), 0.0);
    const Envelope env{0.002, 0.009, 0.0, 0.012};
    add_note(buf, 0, dur, 1046.50, 0.18, env, 1.0);  // C6, nearly a sine
    return buf;
}

// Key tones: a major pentatonic run, digit 0 lowest, digit 9 highest.
const double kDigitHz[10] = {
    523.25,   // 0  C5
    587.33,   // 1  D5
    659.26,   // 2  E5
    783.99,   // 3  G5
    880.00,   // 4  A5
    1046.50,  // 5  C6
    1174.66,  // 6  D6
    1318.51,  // 7  E6
    1567.98,  // 8  G6
    1760.00,  // 9  A6
};

Buffer make_digit(int d) {
    const double dur = 0.100;
    Buffer buf(samples_for(dur), 0.0);
    const Envelope env{0.003, 0.045, 0.25, 0.020};
    add_note(buf, 0, dur, kDigitHz[d], 0.45, env, 1.0);
    return buf;
}

// Confirmation: three quick rising notes, the last one allowed to ring.
Buffer make_enter() {
    const double dur = 0.230;
    Buffer buf(samples_for(dur), 0.0);
    const Envelope short_env{0.003, 0.040, 0.30, 0.012};
    const Envelope long_env{0.003, 0.050, 0.20, 0.040};
    add_note(buf, samples_for(0.000), 0.062, 783.99, 0.45, short_env, 1.0);   // G5
    add_note(buf, samples_for(0.060), 0.062, 1046.50, 0.45, short_env, 1.0);  // C6
    add_note(buf, samples_for(0.120), 0.110, 1567.98, 0.45, long_env, 1.0);   // G6
    return buf;
}

// Small deterministic noise source (xorshift32, fixed seed) in [-1, 1).
uint32_t g_noise_state = 0x9E3779B9u;

double noise() {
    uint32_t x = g_noise_state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    g_noise_state = x;
    return static_cast<double>(x) / 2147483648.0 - 1.0;
}

// Refusal buzz: two low, bright, semitone-apart squares plus a tritone above,
// a dash of high-passed noise, gated into four pulses.
Buffer make_error() {
    const double dur = 0.500;
    const int n = samples_for(dur);
    Buffer buf(n, 0.0);
    const double f1 = 98.0, f2 = 103.8, f3 = 138.6;
    const double pulses = 4.0;
    const Envelope env{0.004, 1.0, 1.0, 0.030};  // no decay: hold, then release
    g_noise_state = 0x9E3779B9u;
    double p1 = 0.0, p2 = 0.0, p3 = 0.0;
    double hp_prev_in = 0.0, hp_out = 0.0;
    const double hp_a = std::exp(-2.0 * kPi * 1500.0 / kRate);
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // Each pulse: quick swell, short hold, smooth dip that never reaches
        // silence, so the buzz throbs rather than stutters.
        const double pos = std::fmod(t * pulses / dur, 1.0);
        const double gate = 0.25 + 0.75 * std::sin(kPi * std::min(1.0, pos / 0.85));
        const double tone = voice_sample(p1, f1, 0.92) + 0.85 * voice_sample(p2, f2, 0.92) +
                            0.45 * voice_sample(p3, f3, 0.85);
        const double raw = noise();
        hp_out = hp_a * (hp_out + raw - hp_prev_in);
        hp_prev_in = raw;
        buf[i] = envelope_at(env, t, dur) * gate * (tone + 0.12 * hp_out);
        p1 = std::fmod(p1 + 2.0 * kPi * f1 / kRate, 2.0 * kPi);
        p2 = std::fmod(p2 + 2.0 * kPi * f2 / kRate, 2.0 * kPi);
        p3 = std::fmod(p3 + 2.0 * kPi * f3 / kRate, 2.0 * kPi);
    }
    return buf;
}

// Renders a glide whose pitch, brightness and level follow the supplied
// curves.  Used by the power-up and power-down sweeps.
template <typename PitchFn, typename BrightFn, typename LevelFn>
void add_sweep(Buffer& buf, double dur, double gain, PitchFn pitch, BrightFn bright,
               LevelFn level) {
    const int n = samples_for(dur);
    double phase = 0.0;
    for (int i = 0; i < n && i < static_cast<int>(buf.size()); ++i) {
        const double x = static_cast<double>(i) / n;  // 0..1 through the sweep
        const double f = pitch(x);
        buf[i] += gain * level(x) * voice_sample(phase, f, bright(x));
        phase = std::fmod(phase + 2.0 * kPi * f / kRate, 2.0 * kPi);
    }
}

// Power-up: exponential rise over three octaves, growing brighter and
// louder, with a fifth above joining in halfway to open into a chord.
Buffer make_startup() {
    const double dur = 0.950;
    Buffer buf(samples_for(dur), 0.0);
    auto level = [dur](double x) {
        const double t = x * dur;
        const double swell = 0.35 + 0.65 * raised_cosine(x / 0.6);
        return raised_cosine(t / 0.010) * swell * raised_cosine((dur - t) / 0.120);
    };
    // C3 up to C6, easing in and out, arriving at the top by 85% of the cue.
    auto pitch = [](double x) {
        return 130.81 * std::pow(2.0, 3.0 * raised_cosine(std::min(1.0, x / 0.85)));
    };
    add_sweep(
        buf, dur, 1.0, pitch, [](double x) { return 0.15 + 0.65 * x; }, level);
    add_sweep(
        buf, dur, 0.45, [pitch](double x) { return 1.5 * pitch(x); },
        [](double x) { return 0.15 + 0.55 * x; },
        [level](double x) { return level(x) * raised_cosine((x - 0.4) / 0.35); });
    return buf;
}

// Power-down: a falling glide over three octaves that darkens and fades out.
Buffer make_shutdown() {
    const double dur = 0.450;
    Buffer buf(samples_for(dur), 0.0);
    add_sweep(
        buf, dur, 1.0,
        [](double x) { return 1046.50 * std::pow(2.0, -3.0 * std::pow(x, 0.8)); },  // C6 to C3
        [](double x) { return 0.75 - 0.6 * x; },
        [dur](double x) {
            const double t = x * dur;
            return raised_cosine(t / 0.005) * std::exp(-2.2 * x) * raised_cosine((dur - t) / 0.150);
        });
    return buf;
}

// ---------------------------------------------------------------------------
// WAV output
// ---------------------------------------------------------------------------

void put_u16(std::vector<unsigned char>& b, uint32_t v) {
    b.push_back(static_cast<unsigned char>(v & 0xFF));
    b.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

void put_u32(std::vector<unsigned char>& b, uint32_t v) {
    put_u16(b, v & 0xFFFF);
    put_u16(b, (v >> 16) & 0xFFFF);
}

void put_tag(std::vector<unsigned char>& b, const char* tag) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(tag[i]));
}

// Canonical 44-byte-header PCM WAV: RIFF/WAVE, 16-byte fmt chunk, data chunk.
bool write_wav(const std::string& path, const std::vector<int16_t>& samples) {
    const uint32_t channels = 1, bits = 16;
    const uint32_t block_align = channels * bits / 8;
    const uint32_t data_bytes = static_cast<uint32_t>(samples.size()) * block_align;

    std::vector<unsigned char> b;
    b.reserve(44 + data_bytes);
    put_tag(b, "RIFF");
    put_u32(b, 36 + data_bytes);
    put_tag(b, "WAVE");
    put_tag(b, "fmt ");
    put_u32(b, 16);
    put_u16(b, 1);  // PCM
    put_u16(b, channels);
    put_u32(b, kRate);
    put_u32(b, kRate * block_align);
    put_u16(b, block_align);
    put_u16(b, bits);
    put_tag(b, "data");
    put_u32(b, data_bytes);
    for (int16_t s : samples) put_u16(b, static_cast<uint16_t>(s));

    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool wrote = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    const bool closed = std::fclose(f) == 0;
    return wrote && closed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sounds OUTDIR\n");
        return 1;
    }
    std::string dir = argv[1];
    if (dir.empty()) dir = ".";
    if (dir.back() != '/') dir += '/';

    struct Cue {
        std::string name;
        Buffer samples;
    };
    std::vector<Cue> cues;
    cues.push_back({"sec_beep.wav", make_sec_beep()});
    cues.push_back({"startup.wav", make_startup()});
    cues.push_back({"error.wav", make_error()});
    cues.push_back({"enter.wav", make_enter()});
    cues.push_back({"shutdown.wav", make_shutdown()});
    for (int d = 0; d < 10; ++d) cues.push_back({std::to_string(d) + ".wav", make_digit(d)});

    for (const Cue& c : cues) {
        const std::string path = dir + c.name;
        if (!write_wav(path, finish(c.samples))) {
            std::fprintf(stderr, "make_sounds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

// make_art: draws the Vornquist clock face, its sprite sheets and its icon.
//
//   make_art OUTDIR
//
// Every picture is drawn procedurally into 8-bit Allegro memory bitmaps and
// written as PCX.  All files share the palette of timepanl.pcx, so sprite
// pixel values index the display palette directly; value 0 is the
// transparent colour of the sprite sheets and is never drawn by a sprite.
//
// The output is reproducible byte for byte: nothing depends on the time,
// the environment or rand(); surface texture comes from an integer hash.
//
// Build:
//   g++ -std=c++17 -O2 -Wall -Wextra tools/make_art.cpp -o make_art
//       $(pkg-config --libs allegro)      (one line)

#include <allegro.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------
// Palette layout
//
//   0          black (sheet transparency; never relied on in the panel)
//   16..63     housing greys, 48 steps from near black to bright steel
//   64..103    row 0 ramp (rose), 40 steps
//   104..143   row 1 ramp (aqua), 40 steps
//   144..183   row 2 ramp (lavender), 40 steps
//   184..199   ivory label ink, 16 steps
//   others     black, unused
//
// Each row ramp runs: smoked glass (0..2) -> unlit segment (~6) -> halo ->
// full row colour (~28) -> white-hot core (39).
// ---------------------------------------------------------------------------

enum {
    GREY_BASE = 16,
    GREY_N = 48,
    RAMP_BASE = 64,
    RAMP_N = 40,
    IVORY_BASE = 184,
    IVORY_N = 16
};

static const int ROW_RGB[3][3] = {
    {255, 78, 124},   // rose
    {44, 234, 206},   // aqua
    {168, 126, 255},  // lavender
};

static PALETTE g_pal;

static int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Housing grey k (0..47) and ramp level i (0..39) of row r as palette indices.
static int G(int k) { return GREY_BASE + clampi(k, 0, GREY_N - 1); }
static int R(int row, int i) { return RAMP_BASE + RAMP_N * row + clampi(i, 0, RAMP_N - 1); }
static int IV(int k) { return IVORY_BASE + clampi(k, 0, IVORY_N - 1); }

// Brightness of ramp level i on a 0..1024 scale.  Slightly convex, so the
// dark end (glass, faint halo) gets finer steps than the bright end.
static int ramp_v(int i) { return 1024 * i * (i + 39) / (2 * 39 * 39); }

static int g_lvl[1025];

static void build_level_table()
{
    for (int v = 0; v <= 1024; v++) {
        int best = 0, bd = 1 << 30;
        for (int i = 0; i < RAMP_N; i++) {
            int d = abs(ramp_v(i) - v);
            if (d < bd) {
                bd = d;
                best = i;
            }
        }
        g_lvl[v] = best;
    }
}

// Ramp level for brightness v (0..1024).
static int lvl(int v) { return g_lvl[clampi(v, 0, 1024)]; }

static void set_rgb(int idx, int r, int g, int b)
{
    g_pal[idx].r = clampi(r, 0, 255) >> 2;
    g_pal[idx].g = clampi(g, 0, 255) >> 2;
    g_pal[idx].b = clampi(b, 0, 255) >> 2;
}

static void build_palette()
{
    for (int i = 0; i < PAL_SIZE; i++) set_rgb(i, 0, 0, 0);

    // Graphite greys with a faint cool cast.
    for (int k = 0; k < GREY_N; k++) {
        int t = 1024 * k * (k + 47) / (2 * 47 * 47);
        set_rgb(G(k), 7 + 225 * t / 1024, 8 + 227 * t / 1024, 10 + 230 * t / 1024);
    }

    // Row ramps: glass -> row colour at the knee -> towards white.
    const int knee = 640;
    for (int row = 0; row < 3; row++) {
        int gl[3], c[3];
        for (int ch = 0; ch < 3; ch++) gl[ch] = 5 + ROW_RGB[row][ch] / 40;
        for (int i = 0; i < RAMP_N; i++) {
            int t = ramp_v(i);
            for (int ch = 0; ch < 3; ch++) {
                int rc = ROW_RGB[row][ch];
                if (t <= knee) {
                    int f = t * 1024 / knee;
                    int f2 = (f * f / 1024 + f) / 2;
                    c[ch] = gl[ch] + (rc - gl[ch]) * f2 / 1024;
                } else {
                    int g = (t - knee) * 1024 / (1024 - knee);
                    int g2 = g * g / 1024;
                    c[ch] = rc + (250 - rc) * g2 * 15 / (16 * 1024);
                }
            }
            set_rgb(R(row, i), c[0], c[1], c[2]);
        }
    }

    // Ivory ink for printed legends.
    for (int k = 0; k < IVORY_N; k++) {
        int t = 1024 * k / (IVORY_N - 1);
        set_rgb(IV(k), 20 + 218 * t / 1024, 19 + 210 * t / 1024, 16 + 186 * t / 1024);
    }
}

// ---------------------------------------------------------------------------
// Small integer hash used for surface texture.
// ---------------------------------------------------------------------------

static unsigned hash32(unsigned x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

static unsigned hash2(int x, int y, unsigned salt)
{
    return hash32((unsigned)x * 0x9E3779B1U ^ hash32((unsigned)y + salt * 0x85EBCA77U));
}

// ---------------------------------------------------------------------------
// Pixel fonts.  Each glyph is a list of rows; '#' is ink.
// ---------------------------------------------------------------------------

#define SMALL_H 5
static const char *const SMALL_FONT[][SMALL_H + 1] = {
    {"A", ".#.", "#.#", "###", "#.#", "#.#"},
    {"D", "##.", "#.#", "#.#", "#.#", "##."},
    {"E", "###", "#..", "##.", "#..", "###"},
    {"H", "#.#", "#.#", "###", "#.#", "#.#"},
    {"I", "###", ".#.", ".#.", ".#.", "###"},
    {"M", "#...#", "##.##", "#.#.#", "#...#", "#...#"},
    {"N", "#..#", "##.#", "#.##", "#..#", "#..#"},
    {"O", "###", "#.#", "#.#", "#.#", "###"},
    {"P", "##.", "#.#", "##.", "#..", "#.."},
    {"R", "##.", "#.#", "##.", "#.#", "#.#"},
    {"T", "###", ".#.", ".#.", ".#.", ".#."},
    {"U", "#.#", "#.#", "#.#", "#.#", "###"},
    {"Y", "#.#", "#.#", ".#.", ".#.", ".#."},
    {" ", "..", "..", "..", "..", ".."},
};

#define BIG_H 7
static const char *const BIG_FONT[][BIG_H + 1] = {
    {"A", ".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},
    {"D", "####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."},
    {"E", "#####", "#....", "#....", "####.", "#....", "#....", "#####"},
    {"I", "###", ".#.", ".#.", ".#.", ".#.", ".#.", "###"},
    {"L", "#....", "#....", "#....", "#....", "#....", "#....", "#####"},
    {"M", "#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"},
    {"N", "#...#", "##..#", "##..#", "#.#.#", "#..##", "#..##", "#...#"},
    {"O", ".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},
    {"P", "####.", "#...#", "#...#", "####.", "#....", "#....", "#...."},
    {"Q", ".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"},
    {"R", "####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"},
    {"S", ".####", "#....", "#....", ".###.", "....#", "....#", "####."},
    {"T", "#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."},
    {"U", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},
    {"V", "#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."},
    {" ", "...", "...", "...", "...", "...", "...", "..."},
};

static const char *const *find_glyph(int big, char c)
{
    if (big) {
        for (size_t i = 0; i < sizeof BIG_FONT / sizeof BIG_FONT[0]; i++)
            if (BIG_FONT[i][0][0] == c) return BIG_FONT[i] + 1;
    } else {
        for (size_t i = 0; i < sizeof SMALL_FONT / sizeof SMALL_FONT[0]; i++)
            if (SMALL_FONT[i][0][0] == c) return SMALL_FONT[i] + 1;
    }
    return 0;
}

static int text_width(int big, const char *s)
{
    int w = 0;
    for (; *s; s++) {
        const char *const *g = find_glyph(big, *s);
        if (!g) continue;
        w += (int)strlen(g[0]) + 1;
    }
    return w > 0 ? w - 1 : 0;
}

// Draws s with its top-left at (x, y) in colour col; when shadow >= 0 each
// ink pixel also drops a one-pixel shadow down and to the right.
static void draw_text(BITMAP *b, int big, int x, int y, const char *s, int col, int shadow)
{
    int h = big ? BIG_H : SMALL_H;
    for (int pass = (shadow >= 0 ? 0 : 1); pass < 2; pass++) {
        int cx = x;
        for (const char *p = s; *p; p++) {
            const char *const *g = find_glyph(big, *p);
            if (!g) continue;
            int w = (int)strlen(g[0]);
            for (int r = 0; r < h; r++)
                for (int c = 0; c < w; c++)
                    if (g[r][c] == '#') {
                        if (pass == 0)
                            putpixel(b, cx + c + 1, y + r + 1, shadow);
                        else
                            putpixel(b, cx + c, y + r, col);
                    }
            cx += w + 1;
        }
    }
}

// ---------------------------------------------------------------------------
// Segment geometry.  Glyphs are built from convex polygons in pixel units,
// sheared for a slight forward lean, then rasterised with 8x8 supersampling
// into a coverage field (0..64 per pixel).
// ---------------------------------------------------------------------------

#define FW 128
#define FH 64
#define MAXPOLY 48
#define MAXV 12

static double poly_x[MAXPOLY][MAXV], poly_y[MAXPOLY][MAXV];
static int poly_n[MAXPOLY];
static int npoly;
static double g_shear_base, g_shear;

static void emit_poly(const double *xs, const double *ys, int n)
{
    if (npoly >= MAXPOLY || n < 3 || n > MAXV) return;
    for (int i = 0; i < n; i++) {
        poly_x[npoly][i] = xs[i] + (g_shear_base - ys[i]) * g_shear;
        poly_y[npoly][i] = ys[i];
    }
    poly_n[npoly++] = n;
}

// Keeps the part of polygon (xs, ys, n) where a*x + b*y <= c.
static int clip_half(double *xs, double *ys, int n, double a, double b, double c)
{
    double ox[MAXV], oy[MAXV];
    int m = 0;
    for (int i = 0; i < n; i++) {
        int j = (i + 1) % n;
        double di = a * xs[i] + b * ys[i] - c;
        double dj = a * xs[j] + b * ys[j] - c;
        if (di <= 0 && m < MAXV) {
            ox[m] = xs[i];
            oy[m] = ys[i];
            m++;
        }
        if ((di < 0 && dj > 0) || (di > 0 && dj < 0)) {
            double t = di / (di - dj);
            if (m < MAXV) {
                ox[m] = xs[i] + (xs[j] - xs[i]) * t;
                oy[m] = ys[i] + (ys[j] - ys[i]) * t;
                m++;
            }
        }
    }
    for (int i = 0; i < m; i++) {
        xs[i] = ox[i];
        ys[i] = oy[i];
    }
    return m;
}

// Horizontal bar with pointed ends between x0 and x1 on centre line y.
static void hbar(double x0, double x1, double y, double h)
{
    if (x1 - x0 < 2 * h) return;
    double xs[6] = {x0, x0 + h, x1 - h, x1, x1 - h, x0 + h};
    double ys[6] = {y, y - h, y - h, y, y + h, y + h};
    emit_poly(xs, ys, 6);
}

// Vertical bar with pointed ends between y0 and y1 on centre line x.
static void vbar(double x, double y0, double y1, double h)
{
    if (y1 - y0 < 2 * h) return;
    double xs[6] = {x, x + h, x + h, x, x - h, x - h};
    double ys[6] = {y0, y0 + h, y1 - h, y1, y1 - h, y0 + h};
    emit_poly(xs, ys, 6);
}

// Diagonal stroke of half width h from (ax, ay) to (bx, by), trimmed to the
// rectangle [x0, x1] x [y0, y1].
static void dbar(double x0, double y0, double x1, double y1, double ax, double ay, double bx,
                 double by, double h)
{
    double xs[MAXV] = {x0, x1, x1, x0};
    double ys[MAXV] = {y0, y0, y1, y1};
    double dx = bx - ax, dy = by - ay;
    double len = sqrt(dx * dx + dy * dy);
    double nx = -dy / len, ny = dx / len;
    double d = nx * ax + ny * ay;
    int n = clip_half(xs, ys, 4, nx, ny, d + h);
    n = clip_half(xs, ys, n, -nx, -ny, -d + h);
    emit_poly(xs, ys, n);
}

// Seven-segment digit: bit 0 top, 1 upper right, 2 lower right, 3 bottom,
// 4 lower left, 5 upper left, 6 middle.
static const int DIGIT_SEGS[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// Geometry shared by the digit glyphs.
static const double DIG_TOP = 4.5, DIG_H = 19.0, DIG_W = 11.8, DIG_T = 2.9, DIG_GAP = 0.45;
static const double SLANT = 0.075;

// The six outer segments that the seven- and fourteen-segment styles share:
// bits 0 top, 1 upper right, 2 lower right, 3 bottom, 4 lower left,
// 5 upper left.
static void outer_segments(double xl, double xr, double yt, double ym, double yb, double g,
                           double h, int mask)
{
    if (mask & 0x01) hbar(xl + g, xr - g, yt, h);
    if (mask & 0x02) vbar(xr, yt + g, ym - g, h);
    if (mask & 0x04) vbar(xr, ym + g, yb - g, h);
    if (mask & 0x08) hbar(xl + g, xr - g, yb, h);
    if (mask & 0x10) vbar(xl, ym + g, yb - g, h);
    if (mask & 0x20) vbar(xl, yt + g, ym - g, h);
}

static void glyph7(double L, double T, double W, double H, double t, double g, int mask)
{
    g_shear_base = T + H;
    g_shear = SLANT;
    double h = t / 2, xl = L + h, xr = L + W - h, yt = T + h, yb = T + H - h;
    double ym = (yt + yb) / 2;
    outer_segments(xl, xr, yt, ym, yb, g, h, mask);
    if (mask & 0x40) hbar(xl + g, xr - g, ym, h);
}

// Fourteen-segment character: bits 0..5 as the digit, 6 middle left,
// 7 middle right, 8 upper-left diagonal, 9 upper centre, 10 upper-right
// diagonal, 11 lower-left diagonal, 12 lower centre, 13 lower-right diagonal.
static void glyph14(double L, double T, double W, double H, double t, double g, int mask)
{
    g_shear_base = T + H;
    g_shear = SLANT;
    double h = t / 2, xl = L + h, xr = L + W - h, yt = T + h, yb = T + H - h;
    double ym = (yt + yb) / 2, xc = (xl + xr) / 2;
    double dh = t * 0.40;
    outer_segments(xl, xr, yt, ym, yb, g, h, mask);
    if (mask & 0x0040) hbar(xl + g, xc - g, ym, h);
    if (mask & 0x0080) hbar(xc + g, xr - g, ym, h);
    // The centre strokes join the top and bottom bars, which keeps T and
    // the stems of B and D solid.
    if (mask & 0x0200) vbar(xc, yt + g, ym - g, h * 0.9);
    if (mask & 0x1000) vbar(xc, ym + g, yb - g, h * 0.9);
    // Diagonals fill the four cavities between the bars.
    double cx0 = xl + h + g, cx1 = xc - h * 0.9 - g, cx2 = xc + h * 0.9 + g, cx3 = xr - h - g;
    double cy0 = yt + h + g, cy1 = ym - h - g, cy2 = ym + h + g, cy3 = yb - h - g;
    if (mask & 0x0100) dbar(cx0, cy0, cx1, cy1, cx0, cy0, cx1, cy1, dh);
    if (mask & 0x0400) dbar(cx2, cy0, cx3, cy1, cx3, cy0, cx2, cy1, dh);
    if (mask & 0x0800) dbar(cx0, cy2, cx1, cy3, cx0, cy3, cx1, cy2, dh);
    if (mask & 0x2000) dbar(cx2, cy2, cx3, cy3, cx2, cy2, cx3, cy3, dh);
}

static int alpha_segs(char c)
{
    switch (c) {
    case 'A': return 0x00F7;
    case 'B': return 0x128F;
    case 'C': return 0x0039;
    case 'D': return 0x120F;
    case 'E': return 0x0079;
    case 'F': return 0x0071;
    case 'G': return 0x00BD;
    case 'J': return 0x001E;
    case 'L': return 0x0038;
    case 'M': return 0x0536;
    case 'N': return 0x2136;
    case 'O': return 0x003F;
    case 'P': return 0x00F3;
    case 'R': return 0x20F3;
    case 'S': return 0x00ED;
    case 'T': return 0x1201;
    case 'U': return 0x003E;
    case 'V': return 0x0C30;
    case 'Y': return 0x1500;
    default: return 0;
    }
}

static const int ALL14 = 0x3FFF;
static const double ALPHA_W = 13.4, ALPHA_T = 2.4, ALPHA_GAP = 0.4, ALPHA_PITCH = 18.0;

static const char *const MONTHS[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                       "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Coverage fields for the lit glyph and for all segments (the unlit pattern).
static int cov_lit[FH][FW], cov_all[FH][FW];
static int fld_a[FH][FW], fld_b[FH][FW], fld_tmp[FH][FW];

static void raster(int cov[FH][FW])
{
    memset(cov, 0, sizeof(int) * FH * FW);
    for (int p = 0; p < npoly; p++) {
        int n = poly_n[p];
        long X[MAXV], Y[MAXV];
        double minx = 1e9, maxx = -1e9, miny = 1e9, maxy = -1e9;
        for (int i = 0; i < n; i++) {
            X[i] = lround(poly_x[p][i] * 64.0);
            Y[i] = lround(poly_y[p][i] * 64.0);
            if (poly_x[p][i] < minx) minx = poly_x[p][i];
            if (poly_x[p][i] > maxx) maxx = poly_x[p][i];
            if (poly_y[p][i] < miny) miny = poly_y[p][i];
            if (poly_y[p][i] > maxy) maxy = poly_y[p][i];
        }
        long area = 0;
        for (int i = 0; i < n; i++) {
            int j = (i + 1) % n;
            area += X[i] * Y[j] - X[j] * Y[i];
        }
        int sgn = area > 0 ? 1 : -1;
        int px0 = clampi((int)floor(minx), 0, FW - 1), px1 = clampi((int)ceil(maxx), 0, FW - 1);
        int py0 = clampi((int)floor(miny), 0, FH - 1), py1 = clampi((int)ceil(maxy), 0, FH - 1);
        for (int py = py0; py <= py1; py++)
            for (int px = px0; px <= px1; px++) {
                int cnt = 0;
                for (int sy = 0; sy < 8; sy++) {
                    long SY = py * 64L + sy * 8 + 4;
                    for (int sx = 0; sx < 8; sx++) {
                        long SX = px * 64L + sx * 8 + 4;
                        int in = 1;
                        for (int i = 0; i < n && in; i++) {
                            int j = (i + 1) % n;
                            long cr = (X[j] - X[i]) * (SY - Y[i]) - (Y[j] - Y[i]) * (SX - X[i]);
                            if (cr * sgn < 0) in = 0;
                        }
                        cnt += in;
                    }
                }
                cov[py][px] = clampi(cov[py][px] + cnt, 0, 64);
            }
    }
    npoly = 0;
}

// Separable binomial blur of radius 1 ([1 2 1]) or 2 ([1 4 6 4 1]).
static void blur(int src[FH][FW], int dst[FH][FW], int radius)
{
    static const int K1[3] = {1, 2, 1}, K2[5] = {1, 4, 6, 4, 1};
    const int *k = radius == 1 ? K1 : K2;
    int sum = radius == 1 ? 4 : 16;
    for (int y = 0; y < FH; y++)
        for (int x = 0; x < FW; x++) {
            int a = 0;
            for (int d = -radius; d <= radius; d++) {
                int xx = x + d;
                if (xx >= 0 && xx < FW) a += src[y][xx] * k[d + radius];
            }
            fld_tmp[y][x] = a;
        }
    for (int y = 0; y < FH; y++)
        for (int x = 0; x < FW; x++) {
            int a = 0;
            for (int d = -radius; d <= radius; d++) {
                int yy = y + d;
                if (yy >= 0 && yy < FH) a += fld_tmp[yy][x] * k[d + radius];
            }
            dst[y][x] = a / (sum * sum);
        }
}

// ---------------------------------------------------------------------------
// Display brightness model (0..1024).  The panel shows the "base" picture of
// a cell (glass plus faint unlit segments); a sprite only carries the pixels
// where the lit picture is brighter than the base, so the two always agree.
// ---------------------------------------------------------------------------

static const int V_UNLIT = 96;

// Glass brightness by row offset inside a 27-pixel window: a faint sheen
// under the upper lip, then plain smoked glass.
static int glass_v(int yrel)
{
    if (yrel >= 2 && yrel <= 3) return ramp_v(2);
    return ramp_v(1);
}

static int base_v(int x, int y, int yrel)
{
    int bg = glass_v(yrel);
    int c = cov_all[y][x];
    return bg + (V_UNLIT - bg) * c / 64;
}

static int lit_v(int x, int y, int yrel)
{
    int c = cov_lit[y][x];
    int a = fld_a[y][x];
    int core = c * (580 + 460 * a * a / (64 * 64)) / 64;
    int halo = fld_b[y][x] * 700 / 64;
    int b = base_v(x, y, yrel);
    return core + (b + halo) * (64 - c) / 64;
}

// Computes blur fields for the current cov_lit.
static void prepare_glow()
{
    blur(cov_lit, fld_a, 1);
    blur(cov_lit, fld_b, 2);
}

// Writes the lit pixels of a w x h cell into sprite sheet s at (sx, sy);
// pixels outside the clip box [cx0, cx1] x [cy0, cy1] stay transparent.
static void put_sprite_cell(BITMAP *s, int sx, int sy, int row, int w, int h, int cx0, int cx1,
                            int cy0, int cy1)
{
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            if (x < cx0 || x > cx1 || y < cy0 || y > cy1) continue;
            int lb = lvl(base_v(x, y, y)), ll = lvl(lit_v(x, y, y));
            if (ll > lb) putpixel(s, sx + x, sy + y, R(row, ll));
        }
}

// Writes the unlit picture of a cell into the panel at (px, py).
static void put_panel_cell(BITMAP *b, int px, int py, int row, int w, int h, int cx0, int cx1,
                           int cy0, int cy1)
{
    for (int y = cy0; y <= cy1 && y < h; y++)
        for (int x = cx0; x <= cx1 && x < w; x++)
            putpixel(b, px + x, py + y, R(row, lvl(base_v(x, y, y))));
}

// Digit cell geometry: lit area stays inside columns 2..18 so neighbours at
// a 19-pixel pitch never touch; rows 0..1 and 25..26 belong to the bezel.
static const int DCX0 = 2, DCX1 = 18, DCY0 = 2, DCY1 = 24;
static const double DIG_L = 3.9;

// Prepares the fields of one digit cell; d < 0 leaves every segment dark.
static void build_digit(int d)
{
    glyph7(DIG_L, DIG_TOP, DIG_W, DIG_H, DIG_T, DIG_GAP, 0x7F);
    raster(cov_all);
    glyph7(DIG_L, DIG_TOP, DIG_W, DIG_H, DIG_T, DIG_GAP, d >= 0 ? DIGIT_SEGS[d] : 0);
    raster(cov_lit);
    prepare_glow();
}

// Builds an n-character alphanumeric string starting at x0.
static void build_alpha(const char *s, int n, double x0)
{
    for (int i = 0; i < n; i++)
        glyph14(x0 + ALPHA_PITCH * i, DIG_TOP, ALPHA_W, DIG_H, ALPHA_T, ALPHA_GAP, ALL14);
    raster(cov_all);
    for (int i = 0; i < n && s; i++)
        glyph14(x0 + ALPHA_PITCH * i, DIG_TOP, ALPHA_W, DIG_H, ALPHA_T, ALPHA_GAP,
                alpha_segs(s[i]));
    raster(cov_lit);
    prepare_glow();
}

static double alpha_x0(int n, int width)
{
    double span = ALPHA_PITCH * (n - 1) + ALPHA_W + DIG_H * SLANT;
    return (width - span) / 2.0;
}

// Month cell: 56 x 27, lit area inside columns 2..53.
static const int MCX0 = 2, MCX1 = 53;

// ---------------------------------------------------------------------------
// Round indicator lamps (9 x 6 frame).  The well covers the frame minus its
// corners; the lens is an ellipse inside it.
// ---------------------------------------------------------------------------

static const int LAMP_W = 9, LAMP_H = 6;
static int lamp_cov[LAMP_H][LAMP_W];

static int in_well(int x, int y)
{
    return !((x == 0 || x == LAMP_W - 1) && (y == 0 || y == LAMP_H - 1));
}

static void build_lamp()
{
    const double cx = 4.5, cy = 3.0, rx = 3.75, ry = 2.55;
    for (int y = 0; y < LAMP_H; y++)
        for (int x = 0; x < LAMP_W; x++) {
            int cnt = 0;
            for (int sy = 0; sy < 8; sy++)
                for (int sx = 0; sx < 8; sx++) {
                    double px = x + (sx + 0.5) / 8, py = y + (sy + 0.5) / 8;
                    double u = (px - cx) / rx, v = (py - cy) / ry;
                    if (u * u + v * v <= 1.0) cnt++;
                }
            lamp_cov[y][x] = cnt;
        }
}

static int lamp_base_v(int x, int y)
{
    // Unlit lens: dull tinted plastic with a small reflection upper left.
    int lens = 80 - y * 6;
    if (x == 3 && y == 1) lens = 210;
    else if ((x == 2 || x == 4) && y == 1) lens = 130;
    return lens * lamp_cov[y][x] / 64;
}

static int lamp_lit_v(int x, int y)
{
    int c = lamp_cov[y][x];
    // Lens body: brighter towards the top, with a hot spot upper left.
    int body = 820 - (y - 2) * 60;
    int dx = x - 3, dy = y - 1;
    int d2 = dx * dx * 2 + dy * dy * 3;
    if (d2 <= 1) body = 1024;
    else if (d2 <= 4) body = 960;
    // Glow spilling onto the well around the lens.
    int halo = 0;
    for (int yy = y - 1; yy <= y + 1; yy++)
        for (int xx = x - 1; xx <= x + 1; xx++)
            if (yy >= 0 && yy < LAMP_H && xx >= 0 && xx < LAMP_W) halo += lamp_cov[yy][xx];
    halo = halo * 150 / (9 * 64);
    return (body * c + lamp_base_v(x, y) * (64 - c)) / 64 + halo * (64 - c) / 64;
}

// ---------------------------------------------------------------------------
// The panel.
// ---------------------------------------------------------------------------

static const int ROW_Y[3] = {26, 87, 151};
static const int MONTH_X[3] = {13, 7, 5};
static const int DAY_X[3] = {77, 73, 71};
static const int YEAR_X[3] = {126, 122, 120};
static const int HOUR_X[3] = {219, 215, 213};
static const int MIN_X[3] = {267, 263, 261};
static const int LAMP_X[3] = {204, 200, 198};
static const int COLON_X[3] = {257, 253, 251};
static const int AM_DY = 4, PM_DY = 17, COLON1_DY = 7, COLON2_DY = 17;
static const char *const ROW_TITLE[3] = {"DESTINATION TIME", "PRESENT TIME", "LAST TIME DEPARTED"};
// Left edge of the row titles: the lower left screws (centre x 9, countersink
// radius 4) end at x 13, so the indicator and its glow start a few pixels
// beyond them.
static const int TITLE_X = 18;

static const int PW = 320, PH = 200;

// Brushed graphite housing with a soft top-to-bottom falloff.
static void draw_housing(BITMAP *b)
{
    for (int y = 0; y < PH; y++) {
        int row_streak = (int)(hash32((unsigned)y * 7u + 11u) % 5u) - 2;
        for (int x = 0; x < PW; x++) {
            // Grain: long horizontal streaks plus sparse fine speckle.
            unsigned h1 = hash2(x / 23 + (int)(hash32((unsigned)y) % 23u), y, 1);
            int grain = (int)(h1 % 3u) - 1;
            unsigned h2 = hash2(x, y, 2);
            int speck = (h2 % 11u) == 0 ? 1 : ((h2 % 13u) == 0 ? -1 : 0);
            int k = 20 - y / 50 + (row_streak + grain * 2) / 2 + speck;
            putpixel(b, x, y, G(k));
        }
    }
    // Outer rim: dark edge, bright upper/left lip, dark lower/right lip.
    rect(b, 0, 0, PW - 1, PH - 1, G(1));
    hline(b, 1, 1, PW - 2, G(30));
    vline(b, 1, 1, PH - 2, G(26));
    hline(b, 1, PH - 2, PW - 2, G(5));
    vline(b, PW - 2, 1, PH - 2, G(7));
    hline(b, 2, 2, PW - 3, G(22));
    vline(b, 2, 2, PH - 3, G(20));
    hline(b, 2, PH - 3, PW - 3, G(9));
    vline(b, PW - 3, 2, PH - 3, G(10));
    // Rounded outer corners: the pixels cut away at each corner.
    static const int cut[5][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {0, 2}};
    for (int i = 0; i < 5; i++) {
        int cx = cut[i][0], cy = cut[i][1];
        putpixel(b, cx, cy, G(0));
        putpixel(b, PW - 1 - cx, cy, G(0));
        putpixel(b, cx, PH - 1 - cy, G(0));
        putpixel(b, PW - 1 - cx, PH - 1 - cy, G(0));
    }
    putpixel(b, 1, 1, G(12));
    putpixel(b, PW - 2, 1, G(12));
    putpixel(b, 1, PH - 2, G(8));
    putpixel(b, PW - 2, PH - 2, G(6));
}

// Recessed black-anodised band carrying one row of read-outs.
static void draw_band(BITMAP *b, int x0, int y0, int x1, int y1)
{
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            unsigned h = hash2(x, y, 5);
            int k = 5 + ((h % 7u) == 0 ? 1 : 0) - ((h % 17u) == 0 ? 1 : 0);
            putpixel(b, x, y, G(k));
        }
    // Cut edge: shadowed top/left walls, lit bottom/right walls.
    hline(b, x0, y0, x1, G(1));
    hline(b, x0, y0 + 1, x1, G(3));
    vline(b, x0, y0, y1, G(2));
    hline(b, x0, y1, x1, G(27));
    vline(b, x1, y0, y1, G(21));
    hline(b, x0 + 1, y1 - 1, x1 - 1, G(8));
    // Outer chamfer on the housing around the cut.
    hline(b, x0 - 1, y0 - 1, x1 + 1, G(9));
    hline(b, x0 - 1, y1 + 1, x1 + 1, G(24));
    vline(b, x0 - 1, y0 - 1, y1 + 1, G(10));
    vline(b, x1 + 1, y0 - 1, y1 + 1, G(22));
    putpixel(b, x0, y0, G(6));
    putpixel(b, x1, y0, G(8));
    putpixel(b, x0, y1, G(12));
    putpixel(b, x1, y1, G(16));
}

// Recessed read-out window whose glass is exactly [x0, x1] x [y0, y0+26].
static void draw_window(BITMAP *b, int row, int x0, int x1, int y0)
{
    int y1 = y0 + 26;
    // Lip on the band around the opening.
    hline(b, x0 - 1, y0 - 1, x1 + 1, G(1));
    vline(b, x0 - 1, y0 - 1, y1 + 1, G(1));
    hline(b, x0 - 1, y1 + 1, x1 + 1, G(17));
    vline(b, x1 + 1, y0, y1 + 1, G(13));
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            int yrel = y - y0;
            int c = R(row, lvl(glass_v(yrel)));
            if (y == y0 || x == x0) c = G(0);
            else if (y == y1) c = G(11);
            else if (x == x1) c = G(8);
            else if (y == y0 + 1 || x == x0 + 1) c = R(row, 0);
            else if (y == y1 - 1 || x == x1 - 1) c = R(row, 3);
            putpixel(b, x, y, c);
        }
}

static void draw_digit_cells(BITMAP *b, int row, int x, int n)
{
    build_digit(-1);
    for (int i = 0; i < n; i++)
        put_panel_cell(b, x + 19 * i, ROW_Y[row], row, 21, 27, DCX0, DCX1, DCY0, DCY1);
}

// Lamp socket: dark well with an unlit lens; on the band it gets a bezel.
static void draw_socket(BITMAP *b, int row, int x, int y, int bezel)
{
    if (bezel) {
        for (int yy = -1; yy <= LAMP_H; yy++)
            for (int xx = -1; xx <= LAMP_W; xx++) {
                int inside = xx >= 0 && xx < LAMP_W && yy >= 0 && yy < LAMP_H && in_well(xx, yy);
                if (inside) continue;
                // Only the ring that touches the well.
                int near = 0;
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++) {
                        int ax = xx + dx, ay = yy + dy;
                        if (ax >= 0 && ax < LAMP_W && ay >= 0 && ay < LAMP_H && in_well(ax, ay))
                            near = 1;
                    }
                if (!near) continue;
                int px = x + xx, py = y + yy;
                if (px < 0 || py < 0 || px >= PW || py >= PH) continue;
                // Raised metal ring lit from the upper left.
                int k = 20 - (xx - 4) * 2 - (yy - 2) * 3;
                putpixel(b, px, py, G(k));
            }
    }
    for (int yy = 0; yy < LAMP_H; yy++)
        for (int xx = 0; xx < LAMP_W; xx++)
            if (in_well(xx, yy)) putpixel(b, x + xx, y + yy, R(row, lvl(lamp_base_v(xx, yy))));
}

static void draw_label(BITMAP *b, int cx, int y, const char *s)
{
    int w = text_width(0, s);
    draw_text(b, 0, cx - w / 2, y, s, IV(12), -1);
}

// Fine engraved line on the band: dark groove with a lit lower edge.
static void draw_groove(BITMAP *b, int x0, int x1, int y)
{
    hline(b, x0, y, x1, G(1));
    hline(b, x0, y + 1, x1, G(11));
}

// Row title: ivory lettering engraved straight into the band, each stroke
// dropping a one-pixel shadow down and to the right.  A small lit indicator
// in the row colour sits in front of it, so the colour still names the row.
static const int TITLE_LED = 5;    // lens diameter
static const int TITLE_GAP = 9;    // from the lens's left edge to the lettering

// Lens brightness as ramp levels; -1 marks the cut-off corners.  Full row
// colour in the body, a white-hot spot upper left, darker towards the
// lower right.
static const int TITLE_LED_LVL[TITLE_LED][TITLE_LED] = {
    {-1, 31, 30, 28, -1},
    {31, 39, 34, 29, 26},
    {30, 34, 30, 27, 24},
    {28, 29, 27, 25, 22},
    {-1, 26, 24, 22, -1},
};

// Lens with its top-left at (x, y), set in a dark ring on the band.
static void draw_title_led(BITMAP *b, int row, int x, int y)
{
    const int n = TITLE_LED;
    for (int yy = -1; yy <= n; yy++)
        for (int xx = -1; xx <= n; xx++) {
            int inside = xx >= 0 && xx < n && yy >= 0 && yy < n && TITLE_LED_LVL[yy][xx] >= 0;
            if (inside) {
                putpixel(b, x + xx, y + yy, R(row, TITLE_LED_LVL[yy][xx]));
                continue;
            }
            // The ring: every outside pixel touching the lens.
            int near = 0;
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++) {
                    int ax = xx + dx, ay = yy + dy;
                    if (ax >= 0 && ax < n && ay >= 0 && ay < n && TITLE_LED_LVL[ay][ax] >= 0)
                        near = 1;
                }
            if (!near) continue;
            // Shadowed upper/left wall, faintly lit lower/right lip.
            putpixel(b, x + xx, y + yy, G(xx + yy >= n ? 12 : 1));
        }
    // Faint spill of light on the band just outside the ring.
    for (int yy = -3; yy <= n + 2; yy++)
        for (int xx = -3; xx <= n + 2; xx++) {
            int dx2 = 2 * xx - (n - 1), dy2 = 2 * yy - (n - 1);
            int d2 = dx2 * dx2 + dy2 * dy2;   // squared distance, doubled units
            if (d2 <= 49 || d2 > 81) continue;
            putpixel(b, x + xx, y + yy, R(row, d2 <= 64 ? 7 : 5));
        }
}

// Width of a title with its indicator.
static int title_width(const char *s) { return TITLE_GAP + text_width(1, s); }

// Indicator lens at x, lettering after it; y is the top of the lettering.
static void draw_title(BITMAP *b, int row, int x, int y, const char *s)
{
    draw_title_led(b, row, x, y + (BIG_H - TITLE_LED) / 2);
    draw_text(b, 1, x + TITLE_GAP, y, s, IV(13), G(0));
}

// Slotted screw head (radius 3) sitting in a countersink; the slot angle
// varies so a row of screws does not look stamped.
static void draw_screw(BITMAP *b, int cx, int cy, int slot)
{
    static const double slots[3][2] = {{0.96, 0.28}, {0.6, -0.8}, {0.8, 0.6}};
    double sx = slots[slot % 3][0], sy = slots[slot % 3][1];
    for (int dy = -4; dy <= 4; dy++)
        for (int dx = -4; dx <= 4; dx++) {
            int d2 = dx * dx + dy * dy;
            int k;
            if (d2 <= 10) {
                // Domed head lit from the upper left.
                k = 28 - (dx + dy) * 3 - d2 / 2;
                if (dx == -1 && dy == -1) k += 7;
                double across = dx * sy - dy * sx;
                double along = dx * sx + dy * sy;
                if (along * along <= 6.5) {
                    if (across > -0.5 && across < 0.5) k = 3;
                    else if (across >= 0.5 && across < 1.5) k = 14;
                }
            } else if (d2 <= 17) {
                k = (dx + dy > 0) ? 22 : 2;
            } else {
                continue;
            }
            putpixel(b, cx + dx, cy + dy, G(k));
        }
}

static void draw_panel(BITMAP *b)
{
    draw_housing(b);

    // Nameplate on the top rail.
    {
        const char *name = "VORNQUIST";
        int w = text_width(1, name);
        int x0 = 160 - w / 2;
        draw_text(b, 1, x0, 5, name, G(3), G(27));
        hline(b, 40, 8, x0 - 9, G(8));
        hline(b, 40, 9, x0 - 9, G(24));
        hline(b, x0 + w + 8, 8, 279, G(8));
        hline(b, x0 + w + 8, 9, 279, G(24));
    }

    for (int row = 0; row < 3; row++) {
        int T = ROW_Y[row];
        draw_band(b, 4, T - 10, PW - 5, T + 40);

        draw_window(b, row, MONTH_X[row], MONTH_X[row] + 55, T);
        draw_window(b, row, DAY_X[row], DAY_X[row] + 19 + 20, T);
        draw_window(b, row, YEAR_X[row], YEAR_X[row] + 57 + 20, T);
        draw_window(b, row, HOUR_X[row], MIN_X[row] + 19 + 20, T);

        build_alpha(0, 3, alpha_x0(3, 56));
        put_panel_cell(b, MONTH_X[row], T, row, 56, 27, MCX0, MCX1, DCY0, DCY1);
        draw_digit_cells(b, row, DAY_X[row], 2);
        draw_digit_cells(b, row, YEAR_X[row], 4);
        draw_digit_cells(b, row, HOUR_X[row], 2);
        draw_digit_cells(b, row, MIN_X[row], 2);

        draw_socket(b, row, LAMP_X[row], T + AM_DY, 1);
        draw_socket(b, row, LAMP_X[row], T + PM_DY, 1);
        draw_socket(b, row, COLON_X[row], T + COLON1_DY, 0);
        draw_socket(b, row, COLON_X[row], T + COLON2_DY, 0);

        int ly = T - 7;
        draw_label(b, MONTH_X[row] + 28, ly, "MONTH");
        draw_label(b, DAY_X[row] + 20, ly, "DAY");
        draw_label(b, YEAR_X[row] + 39, ly, "YEAR");
        draw_label(b, HOUR_X[row] + 20, ly, "HOUR");
        draw_label(b, MIN_X[row] + 20, ly, "MIN");
        draw_label(b, LAMP_X[row] + 5, T - 3, "AM");
        draw_label(b, LAMP_X[row] + 5, T + PM_DY + LAMP_H + 2, "PM");

        // Title on the rail under the windows, just clear of the left
        // screws, with an engraved rule running on to the right screws.
        int tx = TITLE_X, ty = T + 30;
        draw_groove(b, tx + title_width(ROW_TITLE[row]) + 6, PW - 18, T + 33);
        draw_title(b, row, tx, ty, ROW_TITLE[row]);
    }

    for (int row = 0; row < 3; row++) {
        int T = ROW_Y[row];
        draw_screw(b, 9, T - 5, row);
        draw_screw(b, PW - 10, T - 5, row + 1);
        draw_screw(b, 9, T + 34, row + 2);
        draw_screw(b, PW - 10, T + 34, row);
    }
}

// ---------------------------------------------------------------------------
// Sprite sheets.
// ---------------------------------------------------------------------------

static BITMAP *make_digits(int row)
{
    BITMAP *s = create_bitmap(210, 27);
    if (!s) return 0;
    clear_to_color(s, 0);
    for (int d = 0; d < 10; d++) {
        build_digit(d);
        put_sprite_cell(s, 21 * d, 0, row, 21, 27, DCX0, DCX1, DCY0, DCY1);
    }
    return s;
}

static BITMAP *make_months(int row)
{
    BITMAP *s = create_bitmap(224, 81);
    if (!s) return 0;
    clear_to_color(s, 0);
    for (int m = 0; m < 12; m++) {
        build_alpha(MONTHS[m], 3, alpha_x0(3, 56));
        put_sprite_cell(s, 56 * (m % 4), 27 * (m / 4), row, 56, 27, MCX0, MCX1, DCY0, DCY1);
    }
    return s;
}

static BITMAP *make_lamps()
{
    BITMAP *s = create_bitmap(27, 6);
    if (!s) return 0;
    clear_to_color(s, 0);
    for (int row = 0; row < 3; row++)
        for (int y = 0; y < LAMP_H; y++)
            for (int x = 0; x < LAMP_W; x++) {
                if (!in_well(x, y)) continue;
                int lb = lvl(lamp_base_v(x, y)), ll = lvl(lamp_lit_v(x, y));
                if (ll > lb) putpixel(s, 9 * row + x, y, R(row, ll));
            }
    return s;
}

// Error sign: a self-contained 100 x 27 read-out with its own frame,
// showing ERROR over five unlit alphanumeric positions.
static BITMAP *make_error()
{
    const int W = 100, H = 27;
    BITMAP *s = create_bitmap(W, H);
    if (!s) return 0;
    build_alpha("ERROR", 5, alpha_x0(5, W));
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            int c;
            if (y == 0 || x == 0) c = G(0);
            else if (y == H - 1) c = G(11);
            else if (x == W - 1) c = G(8);
            else if (y == 1 || x == 1) c = R(0, 0);
            else if (y == H - 2 || x == W - 2) c = R(0, 3);
            else c = R(0, lvl(lit_v(x, y, y)) > lvl(base_v(x, y, y)) ? lvl(lit_v(x, y, y)) : lvl(base_v(x, y, y)));
            putpixel(s, x, y, c);
        }
    return s;
}

// ---------------------------------------------------------------------------
// Application icon: a small housing with three stacked read-outs.
// ---------------------------------------------------------------------------

static BITMAP *make_icon()
{
    const int S = 64;
    BITMAP *b = create_bitmap(S, S);
    if (!b) return 0;
    clear_to_color(b, G(0));
    // Rounded housing.
    for (int y = 0; y < S; y++)
        for (int x = 0; x < S; x++) {
            int dx = x < 6 ? 6 - x : (x > S - 7 ? x - (S - 7) : 0);
            int dy = y < 6 ? 6 - y : (y > S - 7 ? y - (S - 7) : 0);
            int d2 = dx * dx + dy * dy;
            if (d2 > 36) continue;
            unsigned h1 = hash2(x / 9, y, 7);
            int k = 20 - y / 10 + (int)(h1 % 3u) - 1;
            if (d2 > 25) k = (x + y < S) ? 30 : 5;
            else if (d2 > 16) k = (x + y < S) ? 26 : 9;
            putpixel(b, x, y, G(k));
        }
    // Three read-outs, one per row colour, each showing a time of day.
    static const int times[3][4] = {{1, 1, 5, 9}, {0, 7, 4, 1}, {0, 6, 0, 7}};
    static const double dig_x[4] = {5.0, 14.5, 27.5, 37.0};
    const int ww = 50, wh = 15, wx0 = 7;
    for (int row = 0; row < 3; row++) {
        int wy0 = 5 + row * 19;
        // Opening in the housing: dark upper/left cut, lit lower/right lip.
        hline(b, wx0 - 1, wy0 - 1, wx0 + ww, G(2));
        vline(b, wx0 - 1, wy0 - 1, wy0 + wh, G(2));
        hline(b, wx0 - 1, wy0 + wh, wx0 + ww, G(30));
        vline(b, wx0 + ww, wy0, wy0 + wh, G(24));
        for (int i = 0; i < 4; i++)
            glyph7(dig_x[i], 2.5, 7.4, 10.0, 1.7, 0.3, 0x7F);
        raster(cov_all);
        for (int i = 0; i < 4; i++)
            glyph7(dig_x[i], 2.5, 7.4, 10.0, 1.7, 0.3, DIGIT_SEGS[times[row][i]]);
        for (int i = 0; i < 2; i++) {
            double cy = 5.2 + i * 4.6;
            double xs[4] = {23.6, 25.4, 25.4, 23.6}, ys[4] = {cy, cy, cy + 1.8, cy + 1.8};
            emit_poly(xs, ys, 4);
        }
        raster(cov_lit);
        prepare_glow();
        for (int y = 0; y < wh; y++)
            for (int x = 0; x < ww; x++) {
                int c;
                if (y == 0 || x == 0) c = G(0);
                else if (y == wh - 1 || x == ww - 1) c = R(row, 3);
                else {
                    int lb = lvl(base_v(x, y, 5)), ll = lvl(lit_v(x, y, 5));
                    c = R(row, ll > lb ? ll : lb);
                }
                putpixel(b, wx0 + x, wy0 + y, c);
            }
    }
    return b;
}

// The icon again as a 64 x 64 truecolour PNG, which is what desktop menus
// take.  The encoder is a small one of our own: the pixels go into zlib
// "stored" (uncompressed) deflate blocks, so the file depends on nothing but
// the picture and the palette.  The colours are the ones the PCX files carry,
// Allegro's 6-bit palette scaled up with its own table.

static unsigned long g_crc_table[256];

static void build_crc_table()
{
    for (unsigned n = 0; n < 256; n++) {
        unsigned long c = n;
        for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320UL ^ (c >> 1) : c >> 1;
        g_crc_table[n] = c;
    }
}

static unsigned long crc32_update(unsigned long crc, const unsigned char *p, size_t n)
{
    crc ^= 0xFFFFFFFFUL;
    for (size_t i = 0; i < n; i++) crc = g_crc_table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFUL;
}

static unsigned long adler32(const unsigned char *p, size_t n)
{
    unsigned long a = 1, b = 0;
    for (size_t i = 0; i < n; i++) {
        a = (a + p[i]) % 65521UL;
        b = (b + a) % 65521UL;
    }
    return (b << 16) | a;
}

static void put_be32(unsigned char *p, unsigned long v)
{
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

// One chunk: length, type, body, CRC of type and body.
static int png_chunk(FILE *f, const char *type, const unsigned char *body, size_t n)
{
    unsigned char head[8], tail[4];
    put_be32(head, (unsigned long)n);
    memcpy(head + 4, type, 4);
    unsigned long crc = crc32_update(0, head + 4, 4);
    crc = crc32_update(crc, body, n);
    put_be32(tail, crc);
    return fwrite(head, 1, 8, f) == 8 && (n == 0 || fwrite(body, 1, n, f) == n) &&
           fwrite(tail, 1, 4, f) == 4;
}

static int save_icon_png(const char *dir, const char *name, BITMAP *bmp)
{
    const int W = bmp->w, H = bmp->h;
    // Scanlines: filter byte 0 (none), then R G B for each pixel.
    const size_t line = 1 + 3 * (size_t)W, raw_n = line * H;
    unsigned char *raw = (unsigned char *)malloc(raw_n);
    // zlib stream: 2-byte header, stored blocks of at most 65535 bytes with a
    // 5-byte header each, Adler-32 of the raw data.
    const size_t blocks = raw_n / 65535 + 1;
    const size_t z_n = 2 + raw_n + 5 * blocks + 4;
    unsigned char *z = (unsigned char *)malloc(z_n);
    if (!raw || !z) {
        free(raw);
        free(z);
        fprintf(stderr, "make_art: out of memory writing %s\n", name);
        return 0;
    }
    for (int y = 0; y < H; y++) {
        unsigned char *q = raw + line * y;
        *q++ = 0;
        for (int x = 0; x < W; x++) {
            const RGB &c = g_pal[getpixel(bmp, x, y)];
            *q++ = (unsigned char)_rgb_scale_6[c.r];
            *q++ = (unsigned char)_rgb_scale_6[c.g];
            *q++ = (unsigned char)_rgb_scale_6[c.b];
        }
    }
    size_t zn = 0;
    z[zn++] = 0x78;  // deflate, 32 KiB window
    z[zn++] = 0x01;  // no preset dictionary, fastest; (0x78 << 8 | 0x01) % 31 == 0
    size_t done = 0;
    for (size_t i = 0; i < blocks; i++) {
        size_t len = raw_n - done < 65535 ? raw_n - done : 65535;
        z[zn++] = i + 1 == blocks ? 1 : 0;  // BFINAL on the last, BTYPE 00
        z[zn++] = (unsigned char)(len & 0xFF);
        z[zn++] = (unsigned char)(len >> 8);
        z[zn++] = (unsigned char)(~len & 0xFF);
        z[zn++] = (unsigned char)((~len >> 8) & 0xFF);
        memcpy(z + zn, raw + done, len);
        zn += len;
        done += len;
    }
    put_be32(z + zn, adler32(raw, raw_n));
    zn += 4;

    unsigned char ihdr[13];
    put_be32(ihdr, (unsigned long)W);
    put_be32(ihdr + 4, (unsigned long)H);
    ihdr[8] = 8;   // bits per channel
    ihdr[9] = 2;   // truecolour
    ihdr[10] = 0;  // deflate
    ihdr[11] = 0;  // adaptive filtering
    ihdr[12] = 0;  // not interlaced

    char path[4096];
    snprintf(path, sizeof path, "%s/%s", dir, name);
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    FILE *f = fopen(path, "wb");
    int ok = f && fwrite(signature, 1, 8, f) == 8 && png_chunk(f, "IHDR", ihdr, sizeof ihdr) &&
             png_chunk(f, "IDAT", z, zn) && png_chunk(f, "IEND", 0, 0);
    if (f && fclose(f) != 0) ok = 0;
    free(raw);
    free(z);
    if (!ok) {
        fprintf(stderr, "make_art: cannot write %s\n", path);
        return 0;
    }
    return 1;
}

// The icon for the Windows program, an ICO of the sizes Windows asks for,
// 16 to 256 pixels.  Each size is made from the 64 x 64 picture: the larger
// ones by repeating each pixel (the art stays sharp), the smaller ones by
// averaging the pixels each covers.  Outside the housing's rounded corners
// the icon is transparent.  The sizes below 256 are 32-bit DIBs with their
// AND mask; the 256 one is a PNG, as Windows keeps it.

static bool icon_inside(int x, int y)
{
    const int S = 64;
    int dx = x < 6 ? 6 - x : (x > S - 7 ? x - (S - 7) : 0);
    int dy = y < 6 ? 6 - y : (y > S - 7 ? y - (S - 7) : 0);
    return dx * dx + dy * dy <= 36;
}

// The icon at n x n as RGBA, top row first.
static void icon_rgba(BITMAP *icon, int n, unsigned char *out)
{
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            // The 64 x 64 pixels this one covers, in 64ths of a pixel.
            int sum[4] = {0, 0, 0, 0}, weight = 0;
            int x0 = x * 64, x1 = (x + 1) * 64, y0 = y * 64, y1 = (y + 1) * 64;
            for (int sy = y0 / n; sy * n < y1; sy++)
                for (int sx = x0 / n; sx * n < x1; sx++) {
                    int wx = (sx + 1) * n < x1 ? (sx + 1) * n : x1;
                    wx -= sx * n > x0 ? sx * n : x0;
                    int wy = (sy + 1) * n < y1 ? (sy + 1) * n : y1;
                    wy -= sy * n > y0 ? sy * n : y0;
                    int w = wx * wy;
                    weight += w;
                    if (!icon_inside(sx, sy)) continue;
                    const RGB &c = g_pal[getpixel(icon, sx, sy)];
                    // Colour weighted by coverage, so the edge does not darken.
                    sum[0] += _rgb_scale_6[c.r] * w;
                    sum[1] += _rgb_scale_6[c.g] * w;
                    sum[2] += _rgb_scale_6[c.b] * w;
                    sum[3] += w;
                }
            unsigned char *q = out + 4 * (y * n + x);
            for (int k = 0; k < 3; k++) q[k] = (unsigned char)(sum[3] ? (sum[k] + sum[3] / 2) / sum[3] : 0);
            q[3] = (unsigned char)((sum[3] * 255 + weight / 2) / weight);
        }
}

static void put_le16(unsigned char *p, unsigned v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
}

static void put_le32(unsigned char *p, unsigned long v)
{
    put_le16(p, (unsigned)(v & 0xFFFF));
    put_le16(p + 2, (unsigned)(v >> 16));
}

// A PNG of RGBA pixels into `out` (large enough); returns its length.
static size_t rgba_png(const unsigned char *rgba, int n, unsigned char *out)
{
    const size_t line = 1 + 4 * (size_t)n, raw_n = line * n;
    unsigned char *raw = (unsigned char *)malloc(raw_n);
    if (!raw) return 0;
    for (int y = 0; y < n; y++) {
        raw[line * y] = 0;
        memcpy(raw + line * y + 1, rgba + 4 * (size_t)n * y, 4 * (size_t)n);
    }
    const size_t blocks = raw_n / 65535 + 1;
    unsigned char *z = (unsigned char *)malloc(2 + raw_n + 5 * blocks + 4);
    if (!z) {
        free(raw);
        return 0;
    }
    size_t zn = 0, done = 0;
    z[zn++] = 0x78;
    z[zn++] = 0x01;
    for (size_t i = 0; i < blocks; i++) {
        size_t len = raw_n - done < 65535 ? raw_n - done : 65535;
        z[zn++] = i + 1 == blocks ? 1 : 0;
        put_le16(z + zn, (unsigned)len);
        put_le16(z + zn + 2, (unsigned)(~len & 0xFFFF));
        zn += 4;
        memcpy(z + zn, raw + done, len);
        zn += len;
        done += len;
    }
    put_be32(z + zn, adler32(raw, raw_n));
    zn += 4;
    size_t o = 0;
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    memcpy(out, signature, 8);
    o = 8;
    struct Chunk { const char *type; const unsigned char *body; size_t n; };
    unsigned char ihdr[13];
    put_be32(ihdr, (unsigned long)n);
    put_be32(ihdr + 4, (unsigned long)n);
    ihdr[8] = 8;   // bits per channel
    ihdr[9] = 6;   // truecolour with alpha
    ihdr[10] = ihdr[11] = ihdr[12] = 0;
    const Chunk chunks[3] = {{"IHDR", ihdr, sizeof ihdr}, {"IDAT", z, zn}, {"IEND", 0, 0}};
    for (const Chunk &c : chunks) {
        put_be32(out + o, (unsigned long)c.n);
        memcpy(out + o + 4, c.type, 4);
        if (c.n) memcpy(out + o + 8, c.body, c.n);
        unsigned long crc = crc32_update(0, out + o + 4, 4 + c.n);
        put_be32(out + o + 8 + c.n, crc);
        o += 12 + c.n;
    }
    free(raw);
    free(z);
    return o;
}

static int save_icon_ico(const char *dir, const char *name, BITMAP *icon)
{
    static const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
    const int count = (int)(sizeof sizes / sizeof sizes[0]);
    // Room for every image: the DIBs and the PNG, each at most its pixels
    // and some headers.
    size_t room = 6 + 16 * count;
    for (int n : sizes) room += 40 + (size_t)n * n * 5 + 4 * (size_t)n + 1024;
    unsigned char *ico = (unsigned char *)calloc(1, room);
    unsigned char *rgba = (unsigned char *)malloc(256 * 256 * 4);
    if (!ico || !rgba) {
        free(ico);
        free(rgba);
        fprintf(stderr, "make_art: out of memory writing %s\n", name);
        return 0;
    }
    put_le16(ico, 0);
    put_le16(ico + 2, 1);  // an icon
    put_le16(ico + 4, (unsigned)count);
    size_t at = 6 + 16 * (size_t)count;
    for (int i = 0; i < count; i++) {
        const int n = sizes[i];
        icon_rgba(icon, n, rgba);
        size_t len;
        if (n == 256) {
            len = rgba_png(rgba, n, ico + at);
            if (len == 0) {
                free(ico);
                free(rgba);
                fprintf(stderr, "make_art: out of memory writing %s\n", name);
                return 0;
            }
        } else {
            // BITMAPINFOHEADER: the height counts the AND mask's rows too.
            unsigned char *h = ico + at;
            const size_t mask_line = ((size_t)n + 31) / 32 * 4;
            put_le32(h, 40);
            put_le32(h + 4, (unsigned long)n);
            put_le32(h + 8, (unsigned long)(2 * n));
            put_le16(h + 12, 1);
            put_le16(h + 14, 32);
            put_le32(h + 20, (unsigned long)(n * n * 4 + mask_line * n));
            unsigned char *px = h + 40;
            unsigned char *mask = px + (size_t)n * n * 4;
            // Bottom row first, BGRA; a mask bit set where the icon is clear.
            for (int y = 0; y < n; y++)
                for (int x = 0; x < n; x++) {
                    const unsigned char *c = rgba + 4 * ((size_t)(n - 1 - y) * n + x);
                    unsigned char *q = px + 4 * ((size_t)y * n + x);
                    q[0] = c[2];
                    q[1] = c[1];
                    q[2] = c[0];
                    q[3] = c[3];
                    if (c[3] == 0) mask[mask_line * y + x / 8] |= (unsigned char)(0x80 >> (x % 8));
                }
            len = 40 + (size_t)n * n * 4 + mask_line * n;
        }
        unsigned char *e = ico + 6 + 16 * i;
        e[0] = (unsigned char)(n == 256 ? 0 : n);  // 0 stands for 256
        e[1] = (unsigned char)(n == 256 ? 0 : n);
        put_le16(e + 4, 1);   // planes
        put_le16(e + 6, 32);  // bits a pixel
        put_le32(e + 8, (unsigned long)len);
        put_le32(e + 12, (unsigned long)at);
        at += len;
    }
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", dir, name);
    FILE *f = fopen(path, "wb");
    int ok = f && fwrite(ico, 1, at, f) == at;
    if (f && fclose(f) != 0) ok = 0;
    free(ico);
    free(rgba);
    if (!ok) {
        fprintf(stderr, "make_art: cannot write %s\n", path);
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------

static int save(const char *dir, const char *name, BITMAP *bmp)
{
    char path[4096];
    if (!bmp) {
        fprintf(stderr, "make_art: out of memory drawing %s\n", name);
        return 0;
    }
    snprintf(path, sizeof path, "%s/%s", dir, name);
    int rc = save_pcx(path, bmp, g_pal);
    destroy_bitmap(bmp);
    if (rc != 0) {
        fprintf(stderr, "make_art: cannot write %s\n", path);
        return 0;
    }
    return 1;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_art OUTDIR\n");
        return 1;
    }
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        fprintf(stderr, "make_art: cannot start Allegro\n");
        return 1;
    }
    set_color_depth(8);
    build_level_table();
    build_palette();
    build_lamp();

    const char *dir = argv[1];
    BITMAP *panel = create_bitmap(PW, PH);
    if (panel) draw_panel(panel);
    if (!save(dir, "timepanl.pcx", panel)) return 1;

    static const char *const digit_names[3] = {"fontgon0.pcx", "fontare0.pcx", "fontwer0.pcx"};
    static const char *const month_names[3] = {"fontgonm.pcx", "fontarem.pcx", "fontwerm.pcx"};
    for (int row = 0; row < 3; row++) {
        if (!save(dir, digit_names[row], make_digits(row))) return 1;
        if (!save(dir, month_names[row], make_months(row))) return 1;
    }
    if (!save(dir, "lights.pcx", make_lamps())) return 1;
    if (!save(dir, "error.pcx", make_error())) return 1;
    BITMAP *icon = make_icon();
    build_crc_table();
    if (icon && (!save_icon_png(dir, "vornquist.png", icon) || !save_icon_ico(dir, "vornquist.ico", icon))) {
        destroy_bitmap(icon);
        return 1;
    }
    if (!save(dir, "vornquist.pcx", icon)) return 1;
    return 0;
}
END_OF_MAIN()

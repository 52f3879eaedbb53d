// The text console on Windows. The program is a Windows program, so it has
// a console only when whoever started it handed it one; then keys are read
// from that console. With standard input a pipe or a file, one byte is one
// key. With none at all (started from its icon), the dialogue is in the
// window instead (console_has_no_input).
#include "platform/i_console.h"

#include <cstdio>
#include <cstdlib>
#include <io.h>
#include <windows.h>

static HANDLE console_in = INVALID_HANDLE_VALUE;
static DWORD saved_mode = 0;
static volatile LONG mode_saved = 0;

bool console_has_no_input()
{
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    bool none = in == nullptr || in == INVALID_HANDLE_VALUE || GetFileType(in) == FILE_TYPE_UNKNOWN;
    // A character device that is no console is the NUL device.
    if (!none && GetFileType(in) == FILE_TYPE_CHAR && !GetConsoleMode(in, &mode))
        return true;
    if (none && _fileno(stdin) < 0) {
        // A program started from its icon has no standard input at all:
        // stdin reads NUL, so that nothing opened later is read as the
        // console.
        freopen("NUL", "rb", stdin);
    }
    return none;
}

void console_restore()
{
    if (InterlockedExchange(&mode_saved, 0))
        SetConsoleMode(console_in, saved_mode);
}

// One key from the console: the first key press that types a character, or
// a key without one (a function key, an arrow), which counts as ESC as its
// escape sequence does on a terminal. Shift, Ctrl and Alt alone are no key.
static int read_console_key(HANDLE in)
{
    for (;;) {
        INPUT_RECORD r;
        DWORD got = 0;
        if (!ReadConsoleInputA(in, &r, 1, &got) || got == 0)
            return 0;
        if (r.EventType != KEY_EVENT || !r.Event.KeyEvent.bKeyDown)
            continue;
        WORD vk = r.Event.KeyEvent.wVirtualKeyCode;
        if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU || vk == VK_CAPITAL || vk == VK_NUMLOCK ||
            vk == VK_SCROLL || vk == VK_LWIN || vk == VK_RWIN)
            continue;
        unsigned char c = (unsigned char)r.Event.KeyEvent.uChar.AsciiChar;
        return c != 0 ? c : 27;
    }
}

// The prompt goes out at once, so that it shows before the key is read.
static void print_flushed(const char *text)
{
    fputs(text, stdout);
    fflush(stdout);
}

int console_prompt_key(const char *text)
{
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (in == nullptr || in == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &mode)) {
        print_flushed(text);
        unsigned char c = 0;
        return _read(_fileno(stdin), &c, 1) == 1 ? c : 0;
    }

    // Keys are taken one at a time and not echoed; the mode goes on before
    // the text is shown, so that a key typed the moment the prompt appears
    // is not echoed either.
    console_in = in;
    saved_mode = mode;
    InterlockedExchange(&mode_saved, 1);
    SetConsoleMode(in, mode & ~(DWORD)(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
    FlushConsoleInputBuffer(in);

    print_flushed(text);
    int c = read_console_key(in);

    console_restore();
    return c;
}

void console_clear()
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (out == nullptr || out == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(out, &info))
        return;  // a pipe gets no control codes
    fflush(stdout);
    COORD top_left = {0, 0};
    DWORD cells = (DWORD)info.dwSize.X * (DWORD)info.dwSize.Y;
    DWORD written = 0;
    FillConsoleOutputCharacterA(out, ' ', cells, top_left, &written);
    FillConsoleOutputAttribute(out, info.wAttributes, cells, top_left, &written);
    SetConsoleCursorPosition(out, top_left);
}

// A stream that leads somewhere: a console, a pipe or a file.
static bool stream_usable(FILE *f, DWORD which)
{
    HANDLE h = GetStdHandle(which);
    return _fileno(f) >= 0 && h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

// Where the messages go when there is no console to show them: a file in
// the temporary folder, shown in a message box and removed.
static wchar_t message_file[MAX_PATH];

void console_open_for_messages()
{
    bool out = stream_usable(stdout, STD_OUTPUT_HANDLE);
    bool err = stream_usable(stderr, STD_ERROR_HANDLE);
    if (out && err)
        return;
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!out)
            freopen("CONOUT$", "w", stdout);
        if (!err)
            freopen("CONOUT$", "w", stderr);
        return;
    }
    wchar_t dir[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, dir);
    if (n == 0 || n >= MAX_PATH || GetTempFileNameW(dir, L"vqm", 0, message_file) == 0) {
        message_file[0] = L'\0';
        return;
    }
    // Both append, so the file has them in the order they were written.
    if (!out)
        _wfreopen(message_file, L"a", stdout);
    if (!err)
        _wfreopen(message_file, L"a", stderr);
}

void console_close_for_messages()
{
    if (message_file[0] == L'\0')
        return;
    fflush(stdout);
    fflush(stderr);
    FILE *f = _wfopen(message_file, L"rb");
    char text[4096];
    size_t n = f != nullptr ? fread(text, 1, sizeof text - 1, f) : 0;
    if (f != nullptr)
        fclose(f);
    text[n] = '\0';
    if (n > 0)
        MessageBoxA(nullptr, text, "Vornquist", MB_OK);
    _wremove(message_file);
    message_file[0] = L'\0';
}

// mingw-w64's getopt starts its messages with the C run-time's own
// __argv[0], not with the argv that Allegro's WinMain hands to main.
static char *run_time_name = nullptr;

void console_name_for_messages(const char *name)
{
    if (name != nullptr) {
        run_time_name = __argv[0];
        __argv[0] = const_cast<char *>(name);
    } else if (run_time_name != nullptr) {
        __argv[0] = run_time_name;
        run_time_name = nullptr;
    }
}

// The user's files on Windows: %APPDATA%\Vornquist, set up by the program
// itself, since a Windows program has no launcher script.
#include "platform/i_files.h"

#include <cstdio>
#include <cwchar>
#include <direct.h>
#include <io.h>
#include <windows.h>
#include <shlobj.h>

const char USAGE_FILES_TEXT[] =
    "Files:\n"
    "  %APPDATA%\\Vornquist\\vornquist.cfg\n"
    "          settings: scale, fullscreen (0 or 1), volume and sound in a\n"
    "          [vornquist] section; the command line overrides them\n"
    "  lasttime, screen00.bmp ... and the pictures and sounds are in the\n"
    "          user's directory, %APPDATA%\\Vornquist\n"
    "\n"
    "See README.txt beside vornquist.exe for more.\n";

bool replace_file(const char *name, const unsigned char *bytes, size_t size)
{
    // The temporary name is unique to this process, and the file is created
    // only if no file of that name exists.
    char temp_name[MAX_PATH];
    if (snprintf(temp_name, sizeof temp_name, "%s.%lu.tmp", name, (unsigned long)GetCurrentProcessId()) >=
        (int)sizeof temp_name)
        return false;
    HANDLE h = CreateFileA(temp_name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = WriteFile(h, bytes, (DWORD)size, &written, nullptr) && written == size;
    ok = FlushFileBuffers(h) && ok;
    ok = CloseHandle(h) && ok;
    // One step that replaces the old file, finished on the disk before it
    // returns.
    if (!ok || !MoveFileExA(temp_name, name, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileA(temp_name);
        return false;
    }
    return true;
}

// Prints the reason Windows gives for the last failure after `what`.
static void report_failure(const char *what, const wchar_t *path)
{
    wchar_t reason[256];
    reason[0] = L'\0';
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(), 0, reason,
                   sizeof reason / sizeof reason[0], nullptr);
    // FormatMessage ends its text with a line end.
    for (size_t n = wcslen(reason); n > 0 && (reason[n - 1] == L'\n' || reason[n - 1] == L'\r'); n--)
        reason[n - 1] = L'\0';
    fprintf(stderr, "vornquist: %s %ls%s%ls\n", what, path, reason[0] ? ": " : "", reason);
}

// The directory the program is in, with its last backslash.
static bool program_directory(wchar_t *dir, size_t size)
{
    DWORD n = GetModuleFileNameW(nullptr, dir, (DWORD)size);
    if (n == 0 || n >= size)
        return false;
    wchar_t *slash = wcsrchr(dir, L'\\');
    if (slash == nullptr)
        return false;
    slash[1] = L'\0';
    return true;
}

// The pictures and sounds are in the "assets" folder beside the program.
// Each is copied into the user's directory unless a file of that name is
// there already: a picture or sound of the user's own is kept, and one that
// is deleted comes back at the next start.
static void copy_assets_into(const wchar_t *user_dir)
{
    wchar_t assets[MAX_PATH];
    if (!program_directory(assets, MAX_PATH) || wcslen(assets) + 16 >= MAX_PATH)
        return;
    wcscat(assets, L"assets\\");
    wchar_t pattern[MAX_PATH];
    swprintf(pattern, MAX_PATH, L"%ls*", assets);

    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    bool all_copied = true;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        wchar_t from[MAX_PATH], to[MAX_PATH];
        if (swprintf(from, MAX_PATH, L"%ls%ls", assets, found.cFileName) < 0 ||
            swprintf(to, MAX_PATH, L"%ls\\%ls", user_dir, found.cFileName) < 0)
            continue;
        if (GetFileAttributesW(to) != INVALID_FILE_ATTRIBUTES)
            continue;
        if (!CopyFileW(from, to, TRUE) && GetLastError() != ERROR_FILE_EXISTS) {
            if (all_copied)
                report_failure("cannot copy the pictures and sounds into", user_dir);
            all_copied = false;
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// %APPDATA%\Vornquist\vornquist.cfg, beside lasttime, in UTF-8 as Allegro's
// file routines take names.
bool settings_file_path(char *path, int size)
{
    wchar_t dir[MAX_PATH];
    char utf8[MAX_PATH * 3];
    if (SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, dir) != S_OK ||
        WideCharToMultiByte(CP_UTF8, 0, dir, -1, utf8, (int)sizeof utf8, nullptr, nullptr) == 0)
        return false;
    int n = snprintf(path, (size_t)size, "%s\\Vornquist\\vornquist.cfg", utf8);
    return n > 0 && n < size;
}

// Started from its icon, a Windows program has no standard error, and a
// message about why it cannot start would go nowhere. Then standard error
// goes to a file in the user's directory, and at exit whatever was written
// there is shown in a message box (after Allegro's own exit handling, which
// was set up later, has closed the window).
static const wchar_t ERRORS_FILE[] = L"errors.txt";
static wchar_t errors_path[MAX_PATH];

static void show_errors_at_exit()
{
    fflush(stderr);
    FILE *f = _wfopen(errors_path, L"rb");
    if (f == nullptr)
        return;
    char text[2048];
    size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[n] = '\0';
    if (n > 0) {
        MessageBoxA(nullptr, text, "Vornquist", MB_OK | MB_ICONERROR);
        return;
    }
    // Nothing to say: no file is left behind. This is the last exit
    // handler, so nothing writes to standard error after it.
    fclose(stderr);
    _wremove(errors_path);
}

static void keep_errors_when_unseen(const wchar_t *dir)
{
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err != nullptr && err != INVALID_HANDLE_VALUE && GetFileType(err) != FILE_TYPE_UNKNOWN)
        return;
    if (swprintf(errors_path, MAX_PATH, L"%ls\\%ls", dir, ERRORS_FILE) < 0)
        return;
    if (_wfreopen(errors_path, L"w", stderr) != nullptr)
        atexit(show_errors_at_exit);
}

bool enter_user_directory(int *exit_status)
{
    wchar_t dir[MAX_PATH];
    if (SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, dir) != S_OK ||
        wcslen(dir) + 12 >= MAX_PATH) {
        fputs("vornquist: cannot find the folder for application data (APPDATA)\n", stderr);
        *exit_status = 1;
        return false;
    }
    wcscat(dir, L"\\Vornquist");
    if (!CreateDirectoryW(dir, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        report_failure("cannot create the directory", dir);
        *exit_status = 1;
        return false;
    }
    keep_errors_when_unseen(dir);
    copy_assets_into(dir);
    if (_wchdir(dir) != 0) {
        report_failure("cannot enter the directory", dir);
        *exit_status = 1;
        return false;
    }
    return true;
}

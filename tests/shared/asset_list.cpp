/*
 * Fills the caller's list line by line and stops at the first line it cannot hold, leaving the
 * names read before it in place.
 */
#include "asset_list.h"

#include <cstdio>
#include <cstring>

bool read_asset_list(const char *dir, AssetList *list)
{
    char path[512];
    snprintf(path, sizeof path, "%s/LIST", dir);
    list->count = 0;
    FILE *f = fopen(path, "r");
    if (f == nullptr)
        return false;
    char line[256];
    bool ok = true;
    while (ok && fgets(line, sizeof line, f) != nullptr) {
        size_t n = strcspn(line, "\r\n");
        // A last line with no newline is still accepted: fgets has then reached the end of the
        // file.
        if (line[n] == '\0' && !feof(f)) {
            ok = false;  // longer than the buffer
            break;
        }
        line[n] = '\0';
        if (n == 0 || line[0] == '#')
            continue;
        if (n >= ASSET_NAME_MAX || list->count == ASSET_LIST_MAX) {
            ok = false;
            break;
        }
        memcpy(list->names[list->count++], line, n + 1);
    }
    fclose(f);
    return ok;
}

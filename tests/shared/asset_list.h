// The asset list, assets/LIST: the names of the files the program uses, one
// a line, lines that begin with '#' (and empty ones) left out. The unit
// tests and the fuzzer copy the assets by it.
#pragma once

enum { ASSET_LIST_MAX = 64, ASSET_NAME_MAX = 32 };

struct AssetList {
    int count;
    char names[ASSET_LIST_MAX][ASSET_NAME_MAX];
};

// Reads the list in the folder `dir` into `list`, in its order. False when
// the file cannot be read, holds more than ASSET_LIST_MAX names or a line
// too long for a name.
bool read_asset_list(const char *dir, AssetList *list);

// Start-up shared by the fuzz targets: Allegro without a display (memory
// bitmaps and the file loaders need none), 8-bit colour, and a scratch
// directory as the current directory, where each input is written under the
// name the loader reads.
#pragma once

#include <cstddef>
#include <cstdint>

void fuzz_start();
void fuzz_write_file(const char *name, const uint8_t *data, size_t size);

// Copies the files on the asset list into the scratch directory.
void fuzz_copy_assets();

// The stream writer's one entry: a list of files written into one rsync-style sender stream
// (per file its index, a block-sum header, literal data tokens, an end token and a seeded
// MD4 digest; a terminator after the last file).
#pragma once

#include "SumpackExport.h"

#include <cstdint>

extern "C" {

// `sources` is a null-terminated array; each entry points at a record of one 16-bit unit,
// which is not read, followed by the source file's UTF-16 path, zero-terminated.
// `outputPath` is UTF-8; an existing file is replaced. The two leading arguments are not
// read. Returns null on success, else a static message: "Unable to open output file.",
// "Unable to open source file.", "Unable to read source file.", "Unable to write output
// file.", or, before anything is written and with the output untouched, "Output file is one
// of the source files." (also through a link to the output made before the output was),
// "Source file is not a regular file." (a FIFO or a device) or "Output file is a pipe." The
// output is written in place: after a failure it keeps what was written before
// it (the complete records of the earlier files, and no terminator). Calls may run at the
// same time.
SUMPACK_EXPORT const char* SumpackDoMatch(void* reserved1, void* reserved2,
                                          const char16_t* const* sources, const char* outputPath,
                                          int32_t seed);
}

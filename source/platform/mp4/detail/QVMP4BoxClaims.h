// The sample tables an ISO media file (MP4, MOV) states, checked against the boxes that hold
// them before FFmpeg reads the file: its demuxer allocates each table for the count its box
// claims before reading a byte of it, so a count no box holds (up to 2 GiB a table) is a
// claim believed. Owned by the MP4 reader.
#pragma once

#include <string>

// True when every sample table of the movie box fits in its box and every chunk of samples
// the tables place lies inside the file, or the file is no ISO media file (the demuxers of
// other formats decide on it); else false with the reason.
bool QVMP4BoxClaimsFit(const std::string& path, std::string& reason);

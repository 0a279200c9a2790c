// Where FFmpeg's own messages go.
#pragma once

// Sends FFmpeg's warnings and errors to the process's logger instead of standard error
// (and drops its chatter, such as x264's statistics). Installed once per process.
void QVRouteFFmpegLogToLogger();

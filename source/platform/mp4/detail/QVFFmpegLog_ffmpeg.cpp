/*
 * Gives FFmpeg a log callback that formats its messages for gQVLogger.
 */
#include "detail/QVFFmpegLog.h"

#include "QVFFmpegHolders.h"

#include "QVLogger.h"

#include <cstdarg>
#include <cstring>
#include <mutex>

namespace {

void LogLine(void* context, int level, const char* format, va_list args) {
  // FFmpeg's levels grow as messages matter less, so a greater value is chatter.
  if (level > AV_LOG_WARNING || !gQVLogger.IsLogEnabled()) {
    return;
  }
  char line[1024];
  int printPrefix = 1;
  av_log_format_line(context, level, format, args, line, sizeof(line), &printPrefix);
  size_t length = std::strlen(line);
  // Trailing line ends are cut: "text\r\n" is logged as "text".
  while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) {
    line[--length] = '\0';
  }
  gQVLogger.Log("FFmpeg: %s", line);
}

}  // namespace

void QVRouteFFmpegLogToLogger() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(&LogLine); });
}

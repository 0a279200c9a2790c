// The leak checker's suppression for programs that encode H.264. x264 (0.164) now and then
// loses one of its input frames (the frame and its planes: 16 KiB and 154 KiB at 160x90)
// when its threads' timing falls badly, as on a machine with every core busy; it was seen
// after encoders that had been flushed to their end and freed, so nothing its caller does
// avoids it. Allocations made inside x264 are ignored. The leak checker would not show an
// encoder of ours left open in any case (its threads keep it reachable), so whether every
// encoder is freed the tests check directly (QVMP4Writer::OpenEncodersForTesting).
extern "C" const char* __lsan_default_suppressions() { return "leak:libx264.so\n"; }

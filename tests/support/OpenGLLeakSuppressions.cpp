// The leak checker's suppressions for programs that draw and set outline fonts. Mesa's
// software driver (22.3) keeps about 1 MB of every multisampled surface that was ever bound,
// and fontconfig keeps a few hundred bytes of its configuration for the process's life.
// Whether our own contexts, lists and textures are all deleted, the tests check directly.
// These programs encode H.264 too (their test projects' recordings, publishes), so they
// carry x264's suppression as well (see X264LeakSuppressions.cpp).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:swrast_dri.so\nleak:libfontconfig.so\nleak:libx264.so\n";
}

// The leak checker's suppressions for programs that draw and set outline fonts. Mesa's
// software driver (22.3) keeps about 1 MB of every multisampled surface that was ever bound,
// and fontconfig keeps a few hundred bytes of its configuration for the process's life.
// Whether our own contexts, lists and textures are all deleted, the tests check directly.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:swrast_dri.so\nleak:libfontconfig.so\n";
}

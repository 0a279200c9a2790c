// Mesa's software driver (22.3) keeps about 1 MB of every multisampled surface that was
// ever bound, even after the surface is destroyed. The leak checker of the programs that
// draw into multisampled windows ignores allocations made inside that driver; whether our
// own contexts are all deleted, those tests check by counting them.
extern "C" const char* __lsan_default_suppressions() { return "leak:swrast_dri.so\n"; }

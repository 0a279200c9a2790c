// A library that the loader tests load by a Windows-style path.
extern "C" __attribute__((visibility("default"))) int QVWin32TestModuleAnswer() { return 42; }

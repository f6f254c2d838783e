#pragma once
// Debian's unitsync library keeps one large buffer that it never frees. Once
// the library is unloaded, LeakSanitizer sees it as leaked. Include this in
// exactly one source file of each test program that loads the real library.

extern "C" const char* __lsan_default_suppressions() { return "leak:libunitsync.so\n"; }

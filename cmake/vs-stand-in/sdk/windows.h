// The Windows SDK's <windows.h> derives the target architecture (_AMD64_ on
// x64) from the compiler before anything else; its other headers stop with
// "No Target Architecture" (the resource compiler: "Must define a target
// architecture") when that has not happened. mingw-w64 needs no such macro, so
// this copy of the rule lets the stand-in check catch a Windows header included
// before <windows.h>.
#if defined(__x86_64__) && !defined(_AMD64_)
#define _AMD64_
#endif
#include_next <windows.h>

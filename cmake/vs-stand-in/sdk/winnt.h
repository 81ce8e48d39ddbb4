// The Windows SDK's winnt.h cannot tell the target architecture without
// <windows.h> (see windows.h beside this file); mingw-w64's can.
#if !defined(_AMD64_) && !defined(_X86_) && !defined(_ARM_) && !defined(_ARM64_)
#error "No Target Architecture: include <windows.h> before any other Windows header (the Windows SDK stops here)"
#endif
#include_next <winnt.h>

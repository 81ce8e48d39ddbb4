// The Windows SDK defines min and max as function-like macros for C++ as well
// unless NOMINMAX is defined; mingw-w64 defines them for C only. With these
// macros std::min(a, b) and std::numeric_limits<T>::max() stop compiling, as
// they do with the SDK.
#include_next <minwindef.h>
#if defined(__cplusplus) && !defined(NOMINMAX)
#ifndef max
#define max(a, b) (((a) > (b)) ? (a) : (b))
#endif
#ifndef min
#define min(a, b) (((a) < (b)) ? (a) : (b))
#endif
#endif

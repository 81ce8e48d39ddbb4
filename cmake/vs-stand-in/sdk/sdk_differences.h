// Force-included into every C++ source of the stand-in check for Visual Studio
// (cmake/vs-stand-in/): what the Windows SDK and Microsoft's C++ library
// reject and mingw-w64 with libstdc++ accepts. The headers beside this file add
// the SDK's own rules (the min and max macros, <windows.h> first).
// It is a stand-in: clang with mingw-w64's headers, not MSVC.
#pragma once
// A system header, as the SDK's are: mingw-w64's own inline functions that call
// the functions marked below (stralign.h calls wcscpy) are not the project's.
#pragma clang system_header

#ifdef __cplusplus

// The SDK's min and max macros (minwindef.h beside this file) meet the C++
// library too. Microsoft's library is written to withstand them and libstdc++ is
// not, so libstdc++ is read in full before any source can define them: a source
// that meets them is a source the SDK would reject. libstdc++ for mingw-w64
// defines NOMINMAX itself (bits/os_defines.h), which the SDK's library does not:
// only a NOMINMAX of the build's own stays.
#ifndef NOMINMAX
#include <algorithm>
#include <any>
#include <array>
#include <atomic>
#include <barrier>
#include <bit>
#include <bitset>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <climits>
#include <clocale>
#include <cmath>
#include <compare>
#include <complex>
#include <concepts>
#include <condition_variable>
#include <csetjmp>
#include <csignal>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cuchar>
#include <cwchar>
#include <cwctype>
#include <deque>
#include <exception>
#include <execution>
#include <filesystem>
#include <forward_list>
#include <fstream>
#include <functional>
#include <future>
#include <initializer_list>
#include <iomanip>
#include <ios>
#include <iosfwd>
#include <iostream>
#include <istream>
#include <iterator>
#include <latch>
#include <limits>
#include <list>
#include <locale>
#include <map>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <new>
#include <numbers>
#include <numeric>
#include <optional>
#include <ostream>
#include <queue>
#include <random>
#include <ranges>
#include <ratio>
#include <regex>
#include <scoped_allocator>
#include <semaphore>
#include <set>
#include <shared_mutex>
#include <source_location>
#include <span>
#include <sstream>
#include <stack>
#include <stdexcept>
#include <stop_token>
#include <streambuf>
#include <string>
#include <string_view>
#include <syncstream>
#include <system_error>
#include <thread>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <valarray>
#include <variant>
#include <vector>
#include <version>
#undef NOMINMAX
#endif

#include <direct.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <string>

// C4996: the C runtime's functions Microsoft calls unsafe, and the POSIX names of
// its functions, are deprecated, and /WX makes that an error. The switches are
// the SDK's: _CRT_SECURE_NO_WARNINGS and _CRT_NONSTDC_NO_DEPRECATE. (mingw-w64's
// own marking, __MINGW_MSVC_COMPAT_WARNINGS, also marks memcpy, which the SDK
// does not; the functions whose mingw-w64 declarations are inline definitions,
// sprintf, sscanf, localtime and their kind, cannot be marked.)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Winconsistent-dllimport"
#define HOOKHELPER_SDK_DEPRECATED(function, why) \
    extern "C" {                                 \
    __attribute__((__deprecated__(why))) __typeof__(function) function; \
    }
#if !defined(_CRT_SECURE_NO_WARNINGS)
#define HOOKHELPER_SDK_UNSAFE(function) \
    HOOKHELPER_SDK_DEPRECATED(function, "unsafe in the Windows SDK (C4996): use the _s form")
// The C library's own functions: std:: names them by using-declarations made
// before the mark, which see it only when made again.
#define HOOKHELPER_SDK_UNSAFE_STD(function) \
    HOOKHELPER_SDK_UNSAFE(function)         \
    namespace std {                         \
    using ::function;                       \
    }
HOOKHELPER_SDK_UNSAFE_STD(strcpy)
HOOKHELPER_SDK_UNSAFE_STD(strcat)
HOOKHELPER_SDK_UNSAFE_STD(strncpy)
HOOKHELPER_SDK_UNSAFE_STD(strncat)
HOOKHELPER_SDK_UNSAFE_STD(strtok)
HOOKHELPER_SDK_UNSAFE_STD(strerror)
HOOKHELPER_SDK_UNSAFE_STD(wcscpy)
HOOKHELPER_SDK_UNSAFE_STD(wcscat)
HOOKHELPER_SDK_UNSAFE_STD(wcsncpy)
HOOKHELPER_SDK_UNSAFE_STD(wcsncat)
HOOKHELPER_SDK_UNSAFE(_wcserror)
HOOKHELPER_SDK_UNSAFE_STD(fopen)
HOOKHELPER_SDK_UNSAFE_STD(freopen)
HOOKHELPER_SDK_UNSAFE(_wfopen)
HOOKHELPER_SDK_UNSAFE(_wfreopen)
HOOKHELPER_SDK_UNSAFE_STD(tmpfile)
HOOKHELPER_SDK_UNSAFE_STD(tmpnam)
HOOKHELPER_SDK_UNSAFE(_wtmpnam)
HOOKHELPER_SDK_UNSAFE(_snprintf)
HOOKHELPER_SDK_UNSAFE(_snwprintf)
HOOKHELPER_SDK_UNSAFE(_vsnprintf)
HOOKHELPER_SDK_UNSAFE_STD(getenv)
HOOKHELPER_SDK_UNSAFE(_wgetenv)
HOOKHELPER_SDK_UNSAFE_STD(mbstowcs)
HOOKHELPER_SDK_UNSAFE_STD(wcstombs)
HOOKHELPER_SDK_UNSAFE_STD(wctomb)
HOOKHELPER_SDK_UNSAFE(_itoa)
HOOKHELPER_SDK_UNSAFE(_itow)
HOOKHELPER_SDK_UNSAFE(_open)
HOOKHELPER_SDK_UNSAFE(_wopen)
HOOKHELPER_SDK_UNSAFE(_sopen)
HOOKHELPER_SDK_UNSAFE(_wsopen)
HOOKHELPER_SDK_UNSAFE(_creat)
HOOKHELPER_SDK_UNSAFE(_wcreat)
HOOKHELPER_SDK_UNSAFE(_mktemp)
HOOKHELPER_SDK_UNSAFE(_wmktemp)
HOOKHELPER_SDK_UNSAFE_STD(asctime)
#undef HOOKHELPER_SDK_UNSAFE_STD
#undef HOOKHELPER_SDK_UNSAFE
#endif
#if !defined(_CRT_NONSTDC_NO_DEPRECATE)
#define HOOKHELPER_SDK_POSIX_NAME(function) \
    HOOKHELPER_SDK_DEPRECATED(function, "a POSIX name, deprecated in the Windows SDK (C4996): use _" #function)
HOOKHELPER_SDK_POSIX_NAME(strdup)
HOOKHELPER_SDK_POSIX_NAME(wcsdup)
HOOKHELPER_SDK_POSIX_NAME(fileno)
HOOKHELPER_SDK_POSIX_NAME(fdopen)
HOOKHELPER_SDK_POSIX_NAME(open)
HOOKHELPER_SDK_POSIX_NAME(close)
HOOKHELPER_SDK_POSIX_NAME(read)
HOOKHELPER_SDK_POSIX_NAME(write)
HOOKHELPER_SDK_POSIX_NAME(unlink)
HOOKHELPER_SDK_POSIX_NAME(dup)
HOOKHELPER_SDK_POSIX_NAME(dup2)
HOOKHELPER_SDK_POSIX_NAME(getcwd)
HOOKHELPER_SDK_POSIX_NAME(access)
#undef HOOKHELPER_SDK_POSIX_NAME
#endif
#undef HOOKHELPER_SDK_DEPRECATED
#pragma clang diagnostic pop

// C4244 inside Microsoft's <xstring>: a std::string made from the iterators of
// wider text converts every code unit to char. libstdc++ converts silently, so
// these constructors are taken away here; narrow on purpose instead.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wc++26-extensions"
#define HOOKHELPER_SDK_NARROWING(Iterator)                                                   \
    template <>                                                                              \
    template <>                                                                              \
    std::basic_string<char>::basic_string(Iterator, Iterator, const std::allocator<char>&) = \
        delete("C4244 with Microsoft's library: wide text narrowed to char; narrow on purpose");
HOOKHELPER_SDK_NARROWING(std::wstring::iterator)
HOOKHELPER_SDK_NARROWING(std::wstring::const_iterator)
HOOKHELPER_SDK_NARROWING(wchar_t*)
HOOKHELPER_SDK_NARROWING(const wchar_t*)
HOOKHELPER_SDK_NARROWING(std::u16string::iterator)
HOOKHELPER_SDK_NARROWING(std::u16string::const_iterator)
HOOKHELPER_SDK_NARROWING(char16_t*)
HOOKHELPER_SDK_NARROWING(const char16_t*)
#undef HOOKHELPER_SDK_NARROWING
#pragma clang diagnostic pop

#endif

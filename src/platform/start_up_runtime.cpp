// The parts of the C runtime's start-up that the shipped programs leave out
// (linked into them only, with src/platform/thread_runtime.cpp:
// cmake/windows.cmake). Defining the symbols the start-up code (crt2) refers
// to keeps the runtime's own objects for them out of the link; a program that
// came to need one of those objects would fail to link (a symbol defined
// twice, or one missing), never run without it.
//
// TLS support: the runtime's object registers two TLS callbacks, built
// without Control Flow Guard and so no valid call targets; Windows calls TLS
// callbacks before the entry point, and where CFG is enforced a call to an
// invalid target is a fast fail. The programs need none: nothing in them uses
// native thread-local storage (that needs _tls_index, left undefined), and
// the callbacks only serve thread-specific destructors of the runtime's
// Windows thread model and TLS initialisers of thread-local variables, of
// which there are none. So the programs have no TLS directory at all.
//
// Pseudo-relocations: the runtime's relocator patches references to data of
// DLLs at start, unprotecting pages with VirtualProtect. The programs link
// with --disable-runtime-pseudo-reloc and without auto-import, so such a
// reference is a link error and the relocator would never find one.
#include <windows.h>

extern "C" {

// Start-up runs the main thread's TLS callback through this when it is set.
extern const PIMAGE_TLS_CALLBACK __dyn_tls_init_callback = nullptr;
// Start-up writes these only to keep the TLS support object in the link.
int __mingw_initltsdrot_force = 0;
int __mingw_initltsdyn_force = 0;
int __mingw_initltssuo_force = 0;

void _pei386_runtime_relocator() {}

}  // extern "C"

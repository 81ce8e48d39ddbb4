#include "platform/thread_dpi_awareness.h"

namespace hookhelper {
namespace {

using SetThreadContext = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);

// SetThreadDpiAwarenessContext came with Windows 10 1607, and the helper
// starts on older systems too: looked up, never imported. Once, as the
// program starts, so that a search calls nothing but the function itself.
// user32 is loaded already: whoever uses this scope reads windows.
SetThreadContext lookUpSetThreadContext() noexcept {
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (!user32) return nullptr;
    // The cast through a generic function pointer keeps compilers from
    // comparing the two signatures; the entry point has exactly this one.
    return reinterpret_cast<SetThreadContext>(
        reinterpret_cast<void (*)()>(GetProcAddress(user32, "SetThreadDpiAwarenessContext")));
}

const SetThreadContext setThreadContext = lookUpSetThreadContext();

// The context the thread had, or null when nothing was set.
DPI_AWARENESS_CONTEXT setContext(DPI_AWARENESS_CONTEXT context) noexcept {
    if (!context || !setThreadContext) return nullptr;
    return setThreadContext(context);
}

}  // namespace

ThreadDpiAwarenessScope::ThreadDpiAwarenessScope(DPI_AWARENESS_CONTEXT context) noexcept
    : earlier_(setContext(context)) {}

ThreadDpiAwarenessScope::~ThreadDpiAwarenessScope() { setContext(earlier_); }

}  // namespace hookhelper

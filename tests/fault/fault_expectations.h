#pragma once
// What the fault table and the fault sweep expect of a helper life: the
// scenes they ask about, built so that the reply names a window the scene
// fixes, and the documented ends of a life.

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "fixtures/farm_scene.h"
#include "fixtures/window_farm_client.h"
#include "platform/unique_handle.h"
#include "tests/fault/faulted_life.h"

namespace hookhelper {

// The call the serving loop waits in.
inline constexpr char waitFunction[] = "WaitForMultipleObjects";

// The title of the farms' windows: longer than a string keeps without
// allocating, so that reading the request's title needs memory too.
inline constexpr wchar_t farmTitle[] = L"TargetWindow";

// "GetClosestWin <pid> 400,300,TargetWindow" (no space: the request splits at spaces).
[[nodiscard]] std::wstring windowRequest(DWORD processId);
// The reply naming `window`, without its NUL: the low 32 bits of its handle as
// the scene reported it, signed, in decimal.
[[nodiscard]] std::wstring replyOf(HWND window);
// The replies as the helper sends them, byte for byte: the text and its NUL.
[[nodiscard]] std::wstring sentReplyOf(HWND window);
[[nodiscard]] std::wstring sentZero();

// One window "only" of 400 x 300 with the title asked for: the reply names it.
[[nodiscard]] FarmScene singleWindowScene();
// "first": 400 x 300, the title asked for, top-level: it matches in every
// way and is the reply. "second": the same title and level, 400 x 290, so
// 4,000 pixels further from the size asked: the reply whenever "first" is out
// of the running, and never before, in whatever order the two are met.
[[nodiscard]] FarmScene twoWindowScene();

// What a stop leaves on the debugger output when the one instance has no
// client at that moment (it listens, or was disconnected after a client left
// before its connect): nothing, on either system. Such an instance is closed
// without a disconnect, which would fail there (536 listening under Wine, 233
// once disconnected).
[[nodiscard]] std::vector<std::wstring> listeningStopMessages();

// Asks like ask(), keeping the connection open in `client`.
[[nodiscard]] std::wstring askAndStay(const std::wstring& request, UniqueHandle& client);

// Whether the stand-in hook library recorded a call of `function`.
[[nodiscard]] bool hasRecord(const LifeReport& life, std::string_view function);
// Whether the stand-in hook library recorded one SetHook, with the life's own
// process id, which succeeded.
[[nodiscard]] bool hookedItself(const LifeReport& life);
// Whether the life left no handle open.
[[nodiscard]] bool keptNoHandle(const LifeReport& life);

}  // namespace hookhelper

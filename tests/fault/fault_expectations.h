#pragma once
// What the fault table and the fault sweep expect of a helper life, and the
// facts of the window farms they ask about.

#include <windows.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/unique_handle.h"
#include "tests/fault/faulted_life.h"
#include "fixtures/window_farm_client.h"

// The call the serving loop waits in.
inline constexpr char waitFunction[] = "MsgWaitForMultipleObjectsEx";

// The title of the farms' windows, all 400 x 300: longer than a string keeps
// without allocating, so that reading the request's title needs memory too.
inline constexpr wchar_t farmTitle[] = L"TargetWindow";

// "GetClosestWin <pid> 400,300,TargetWindow" (no space: the request splits at spaces).
[[nodiscard]] std::wstring windowRequest(DWORD processId);
// The reply the helper gives to windowRequest when nothing fails, as text.
[[nodiscard]] std::wstring bestReply(const WindowFarm& farm);
// The reply naming the one of `windows` that is not the best.
[[nodiscard]] std::wstring otherReply(const WindowFarm& farm, std::initializer_list<std::string_view> windows);
// The reply naming `window`.
[[nodiscard]] std::wstring replyOf(HWND window);

// Asks like ask(), keeping the connection open in `client`.
[[nodiscard]] std::wstring askAndStay(const std::wstring& request, UniqueHandle& client);

// Whether the stand-in hook library recorded a call of `function`.
[[nodiscard]] bool hasRecord(const LifeReport& life, std::string_view function);
// Whether the life ended as the end of the watched process ends it: quietly,
// or, when the instance was listening at that moment, with Wine's refusal to
// disconnect a listening instance (536).
[[nodiscard]] bool endedByTheStop(const LifeReport& life);
// Whether the life left no handle open.
[[nodiscard]] bool keptNoHandle(const LifeReport& life);

#pragma once
// The one pipe the helper serves; its clients (applications through the
// client library, the query tool, the demo) name it from here. The tests use
// a name of their own (tests/support/test_pipe_name.h).

inline constexpr wchar_t helperPipeName[] = L"\\\\.\\pipe\\vandelhookhelper";

#pragma once
// The one pipe the helper serves; its clients (the query tool, the demo, the
// tests) name it from here.

inline constexpr wchar_t helperPipeName[] = L"\\\\.\\pipe\\vandelhookhelper";

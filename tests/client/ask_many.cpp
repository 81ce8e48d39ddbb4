// ask_many PIPE_NAME HELPER_ID BUSY_WAIT_MS QUESTIONS FARM_ID SPECIFICATION=VALUE...:
// an application that asks the helper QUESTIONS times through
// hookhelper::askClosestWindow, taking the specifications in turn, each
// answer checked against its value. Prints one line per failed question;
// exit code 0 when every question got its answer, 3 otherwise.
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "hookhelper/client.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 7) return 1;
    hookhelper::HelperQueryOptions options;
    options.pipeName = argv[1];
    options.helperProcessId = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
    options.busyWaitMs = static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10));
    const unsigned long questions = std::wcstoul(argv[4], nullptr, 10);
    const auto farm = static_cast<DWORD>(std::wcstoul(argv[5], nullptr, 10));
    std::vector<std::wstring> specifications;
    std::vector<long> values;
    for (int index = 6; index < argc; ++index) {
        const std::wstring pair = argv[index];
        const size_t equals = pair.rfind(L'=');
        if (equals == std::wstring::npos) return 1;
        specifications.push_back(pair.substr(0, equals));
        values.push_back(std::wcstol(pair.c_str() + equals + 1, nullptr, 10));
    }
    int failed = 0;
    for (unsigned long question = 0; question < questions; ++question) {
        const size_t which = question % specifications.size();
        const ULONGLONG start = GetTickCount64();
        const hookhelper::ClosestWindowAnswer answer =
            hookhelper::askClosestWindow(farm, specifications[which], options);
        const auto value = static_cast<long>(static_cast<int32_t>(reinterpret_cast<uintptr_t>(answer.window)));
        if (answer.answered() && value == values[which]) continue;
        ++failed;
        std::printf("question %lu: %s (%lu), window %ld, expected %ld, after %llu ms\n", question,
                    hookhelper::describe(answer.error), answer.systemError, value, values[which],
                    GetTickCount64() - start);
    }
    std::fflush(stdout);
    return failed == 0 ? 0 : 3;
}

// start_then_exit FOLDER PIPE_NAME SERVING_TIMEOUT_MS: an application that
// starts the helper from FOLDER with hookhelper::startHelper, waiting for the
// pipe PIPE_NAME at most SERVING_TIMEOUT_MS, and exits at once whatever came
// of it. Prints "<outcome number> <helper process id>"; exit code 0 when the
// helper was started, 2 otherwise.
#include <cstdio>
#include <cwchar>
#include <string>

#include "hookhelper/client.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 1;
    hookhelper::HelperStartOptions options;
    options.folder = argv[1];
    options.pipeName = argv[2];
    options.servingTimeoutMs = static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10));
    const hookhelper::StartedHelper helper = hookhelper::startHelper(options);
    std::printf("%d %lu\n", static_cast<int>(helper.error), helper.processId);
    std::fflush(stdout);
    return helper.started() ? 0 : 2;
}

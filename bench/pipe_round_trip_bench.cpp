// Round trips per second through PipeServer with a trivial answer, against a
// minimal blocking echo loop on a pipe with the same settings. Both serve on a
// thread of this process; one blocking client drives them in turn, in rounds,
// and the best round of each counts.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "echo_server.h"
#include "pipe/pipe_security.h"
#include "platform/unique_handle.h"

namespace hookhelper::bench {
namespace {

constexpr DWORD bufferUnits = 4096;
constexpr DWORD bufferBytes = bufferUnits * 2;
constexpr int rounds = 9;
constexpr int roundTripsPerRound = 4000;
constexpr wchar_t request[] = L"GetClosestWin 1234 800,600,Untitled";  // sent with its NUL

std::wstring pipeName(const wchar_t* kind) {
    return L"\\\\.\\pipe\\hookhelper-bench-" + std::to_wstring(GetCurrentProcessId()) + L"-" + kind;
}

// The baseline: one blocking instance with the server's settings, echoing
// every message until the client goes away.
void blockingEcho(const std::wstring& name) {
    const hookhelper::LocalSecurityDescriptor security = hookhelper::makeOwnerOnlyPipeSecurity();
    SECURITY_ATTRIBUTES attributes{sizeof attributes, security.get(), FALSE};
    const UniqueHandle pipe = adoptHandle(CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_DUPLEX,
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, bufferBytes,
        bufferBytes, 5000, &attributes));
    if (!pipe) {
        std::fprintf(stderr, "CreateNamedPipe failed with %lu\n", GetLastError());
        return;
    }
    if (!ConnectNamedPipe(pipe.get(), nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
        return;
    }
    std::vector<char> buffer(bufferBytes);
    DWORD count = 0;
    while (ReadFile(pipe.get(), buffer.data(), bufferBytes, &count, nullptr) && count != 0) {
        DWORD written = 0;
        if (!WriteFile(pipe.get(), buffer.data(), count, &written, nullptr)) {
            break;
        }
    }
    DisconnectNamedPipe(pipe.get());
}

UniqueHandle openClient(const std::wstring& name) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        UniqueHandle client = adoptHandle(
            CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        if (client) {
            DWORD mode = PIPE_READMODE_MESSAGE;
            SetNamedPipeHandleState(client.get(), &mode, nullptr, nullptr);
            return client;
        }
        Sleep(5);
    }
    return UniqueHandle();
}

// Round trips per second of one round on a connected client; 0 if one failed.
double measureRound(HANDLE client) {
    char reply[bufferBytes];
    LARGE_INTEGER frequency{}, start{}, end{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (int trip = 0; trip < roundTripsPerRound; ++trip) {
        DWORD count = 0;
        if (!WriteFile(client, request, sizeof request, &count, nullptr) ||
            !ReadFile(client, reply, sizeof reply, &count, nullptr) || count != sizeof request) {
            std::fprintf(stderr, "round trip %d failed with %lu\n", trip, GetLastError());
            return 0;
        }
    }
    QueryPerformanceCounter(&end);
    return roundTripsPerRound * static_cast<double>(frequency.QuadPart) /
           static_cast<double>(end.QuadPart - start.QuadPart);
}

double roundThroughServer(int roundIndex) {
    const std::wstring name = pipeName((L"server-" + std::to_wstring(roundIndex)).c_str());
    const UniqueHandle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    EchoServer server(name.c_str(), bufferUnits, stop.get());
    std::thread serving([&server] {
        try {
            server.run();
        } catch (const hookhelper::PipeException& failure) {
            std::fwprintf(stderr, L"%ls\n", failure.message.c_str());
        }
    });
    UniqueHandle client = openClient(name);
    const double rate = client ? measureRound(client.get()) : 0;
    // Stop while the client is still connected: a listening instance cannot
    // be disconnected under Wine.
    SetEvent(stop.get());
    serving.join();
    return rate;
}

double roundThroughBlockingEcho(int roundIndex) {
    const std::wstring name = pipeName((L"echo-" + std::to_wstring(roundIndex)).c_str());
    std::thread serving([&name] { blockingEcho(name); });
    UniqueHandle client = openClient(name);
    const double rate = client ? measureRound(client.get()) : 0;
    client.reset();
    serving.join();
    return rate;
}

int runBenchmark() {
    double bestServer = 0;
    double bestEcho = 0;
    std::vector<double> roundRatios;
    for (int round = 0; round < rounds; ++round) {
        const double server = roundThroughServer(round);
        const double echo = roundThroughBlockingEcho(round);
        std::printf("round %d: PipeServer %9.0f/s   blocking echo %9.0f/s\n", round + 1, server, echo);
        bestServer = std::max(bestServer, server);
        bestEcho = std::max(bestEcho, echo);
        roundRatios.push_back(echo > 0 ? server / echo : 0);
    }
    std::sort(roundRatios.begin(), roundRatios.end());
    if (bestServer == 0 || bestEcho == 0) {
        std::printf("a round failed\n");
        return 1;
    }
    const double ratio = bestServer / bestEcho;
    std::printf("best of %d rounds of %d round trips (%zu-byte request and reply):\n", rounds,
                roundTripsPerRound, sizeof request);
    std::printf("  PipeServer          %9.0f round trips/s\n", bestServer);
    std::printf("  blocking echo loop  %9.0f round trips/s\n", bestEcho);
    std::printf("  ratio server/echo   %9.3f  (server overhead %.1f %%, goal under 10 %%)\n", ratio,
                (1 - ratio) * 100);
    std::printf("  median of the rounds' ratios %.3f (the spread shows the noise of the machine)\n",
                roundRatios[roundRatios.size() / 2]);
    return 0;
}

}  // namespace
}  // namespace hookhelper::bench

int main() { return hookhelper::bench::runBenchmark(); }

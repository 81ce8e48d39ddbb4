// A whole "GetClosestWin" request as a client sees it, against its floor.
//
// The real HookHelperPipeServer serves on a thread of this process; a client
// writes the request and reads the reply (snapshot of threads, search, reply).
// Its floor, measured in the same run and interleaved with it:
//   echo       the same request through the same pipe server with a trivial
//              answer (the reply is the request);
//   snapshot   CreateToolhelp32Snapshot of the process's threads;
//   walk       the bare walk of the same windows (bench/window_walk.h).
// For the record it also times the full snapshot (TH32CS_SNAPALL) that the
// request took before. Farms of 50 and 1000 visible windows; medians of
// several runs. Goal: the request at most 1.15 times its floor.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "echo_server.h"
#include "window_walk.h"
#include "platform/unique_handle.h"
#include "request/hook_helper_pipe_server.h"

namespace hookhelper::bench {
namespace {

constexpr DWORD bufferUnits = 4096;

// A server of type `Server` serving on a thread, with one connected client.
template <typename Server>
class Served {
public:
    explicit Served(const wchar_t* kind)
        : name_(L"\\\\.\\pipe\\hookhelper-request-bench-" + std::to_wstring(GetCurrentProcessId()) + L"-" + kind),
          stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          server_(name_.c_str(), bufferUnits, stop_.get()),
          serving_([this] {
              try {
                  server_.run();
              } catch (const hookhelper::PipeException& failure) {
                  std::fwprintf(stderr, L"%ls\n", failure.message.c_str());
              }
          }) {
        for (int attempt = 0; attempt < 1000 && !client_; ++attempt) {
            client_ = adoptHandle(
                CreateFileW(name_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            if (!client_) Sleep(5);
        }
        DWORD mode = PIPE_READMODE_MESSAGE;
        SetNamedPipeHandleState(client_.get(), &mode, nullptr, nullptr);
    }
    ~Served() {
        // Stop while the client is still connected: a listening instance
        // cannot be disconnected under Wine.
        SetEvent(stop_.get());
        serving_.join();
    }
    Served(const Served&) = delete;
    Served& operator=(const Served&) = delete;

    // Milliseconds of one round trip of `request` (NUL included); its reply in `reply`.
    double roundTrip(const std::wstring& request, std::wstring& reply) {
        wchar_t buffer[bufferUnits];
        DWORD count = 0;
        const double milliseconds = bench::millisecondsOf([&] {
            if (!WriteFile(client_.get(), request.c_str(), static_cast<DWORD>((request.size() + 1) * 2), &count,
                           nullptr) ||
                !ReadFile(client_.get(), buffer, sizeof buffer, &count, nullptr)) {
                count = 0;
            }
        });
        reply.assign(buffer, count >= 2 ? count / 2 - 1 : 0);
        return milliseconds;
    }

private:
    std::wstring name_;
    UniqueHandle stop_;
    Server server_;
    std::thread serving_;
    UniqueHandle client_;
};

double snapshotMilliseconds(DWORD flags, DWORD processId) {
    HANDLE snapshot = INVALID_HANDLE_VALUE;
    const double milliseconds =
        bench::millisecondsOf([&] { snapshot = CreateToolhelp32Snapshot(flags, processId); });
    if (snapshot != INVALID_HANDLE_VALUE) CloseHandle(snapshot);
    return milliseconds;
}

int runBenchmark() {
    std::printf("%8s %11s %10s %9s %11s %9s %7s %15s\n", "windows", "request ms", "floor ms", "echo ms",
                "snapshot ms", "walk ms", "ratio", "full snapshot ms");
    for (const int windowCount : {50, 1000}) {
        WindowFarm farm(manyWindowsScene(windowCount));
        const DWORD processId = farm.processId();
        const std::wstring request = L"GetClosestWin " + std::to_wstring(processId) + L" 800,600,Window10";
        const std::wstring expected =
            std::to_wstring(static_cast<int32_t>(reinterpret_cast<uintptr_t>(farm.window("w10"))));

        Served<hookhelper::HookHelperPipeServer> helper(L"helper");
        Served<EchoServer> echo(L"echo");
        const int runs = windowCount >= 1000 ? 9 : 31;
        std::vector<double> requestTimes, floorTimes, echoTimes, snapshotTimes, walkTimes, fullTimes;
        bool wrongReply = false;
        std::wstring reply;
        for (int run = -1; run < runs; ++run) {  // run -1 warms up
            const double requestMs = helper.roundTrip(request, reply);
            wrongReply = wrongReply || reply != expected;
            const double echoMs = echo.roundTrip(request, reply);
            wrongReply = wrongReply || reply != request;

            HANDLE snapshot = INVALID_HANDLE_VALUE;
            const double snapshotMs =
                bench::millisecondsOf([&] { snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, processId); });
            bench::FloorWalk walk;
            const double walkMs = bench::millisecondsOf([&] { bench::walkWindows(processId, adoptHandle(snapshot), walk); });
            const double fullMs = snapshotMilliseconds(TH32CS_SNAPALL, processId);
            if (run < 0) continue;
            requestTimes.push_back(requestMs);
            floorTimes.push_back(echoMs + snapshotMs + walkMs);
            echoTimes.push_back(echoMs);
            snapshotTimes.push_back(snapshotMs);
            walkTimes.push_back(walkMs);
            fullTimes.push_back(fullMs);
        }
        const double requestMs = bench::median(requestTimes);
        const double floorMs = bench::median(floorTimes);
        std::printf("%8d %11.2f %10.2f %9.3f %11.2f %9.2f %7.2f %15.2f%s\n", windowCount, requestMs, floorMs,
                    bench::median(echoTimes), bench::median(snapshotTimes), bench::median(walkTimes),
                    requestMs / floorMs, bench::median(fullTimes), wrongReply ? "  (wrong reply)" : "");
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace
}  // namespace hookhelper::bench

int main() { return hookhelper::bench::runBenchmark(); }

// The threading the shipped programs give their C++ runtime in place of
// winpthread (src/platform/thread_runtime.cpp), in a program linked as they
// are: what libstdc++ and libgcc rely on it for. Threads are the system's
// (CreateThread), as in the helper. Not a GoogleTest program: GoogleTest
// needs more of the runtime's threading than the shipped programs (clocks,
// std::condition_variable), and a program linked as they are fails to link
// with it. It ends with "thread runtime: all checks passed" only when every
// check passed and every case ran (CTest requires that line).
#include <windows.h>

#include <errno.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <cstdio>

namespace hookhelper {
namespace {

std::atomic<int> failures{0};

void check(bool passed, const char* what, int line) {
    if (passed) return;
    ++failures;
    std::printf("FAILED line %d: %s\n", line, what);
}

#define EXPECT_EQ(expected, actual) check((expected) == (actual), #expected " == " #actual, __LINE__)
#define ASSERT_EQ(expected, actual) \
    do {                             \
        EXPECT_EQ(expected, actual); \
        if ((expected) != (actual)) return; \
    } while (false)
#define ASSERT_NE(unexpected, actual) \
    do {                               \
        check((unexpected) != (actual), #unexpected " != " #actual, __LINE__); \
        if ((unexpected) == (actual)) return; \
    } while (false)

// Runs `work` on `count` system threads at once and waits for them all.
void onThreads(int count, const std::function<void()>& work) {
    std::vector<HANDLE> threads;
    auto start = [](void* argument) -> DWORD {
        (*static_cast<const std::function<void()>*>(argument))();
        return 0;
    };
    for (int index = 0; index < count; ++index) {
        const HANDLE thread = CreateThread(nullptr, 0, start, const_cast<std::function<void()>*>(&work), 0, nullptr);
        ASSERT_NE(nullptr, thread);
        threads.push_back(thread);
    }
    for (const HANDLE thread : threads) {
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 30000));
        CloseHandle(thread);
    }
}

std::atomic<int> constructions{0};

struct SlowToMake {
    SlowToMake() {
        ++constructions;
        Sleep(50);
    }
};

const SlowToMake& madeOnce() {
    static const SlowToMake made;
    return made;
}

// Thread-safe static initialisation: one constructor, and every thread
// waits for it (__cxa_guard_*: a recursive mutex and a condition variable).
void AStaticIsMadeOnceWhileThreadsRaceForIt() {
    std::atomic<int> sawIt{0};
    onThreads(8, [&] {
        static_cast<void>(madeOnce());
        ++sawIt;
    });
    EXPECT_EQ(1, constructions.load());
    EXPECT_EQ(8, sawIt.load());
}

// Exceptions on several threads at once: each thread's exception state is
// its own (emutls: a thread-specific key, made once).
void ExceptionsOnManyThreadsAreEachCaughtWhereThrown() {
    std::atomic<int> caught{0};
    onThreads(8, [&] {
        for (int round = 0; round < 200; ++round) {
            try {
                throw std::runtime_error(std::to_string(GetCurrentThreadId()));
            } catch (const std::runtime_error& error) {
                if (error.what() == std::to_string(GetCurrentThreadId())) ++caught;
            }
        }
    });
    EXPECT_EQ(8 * 200, caught.load());
}

// The runtime reads its thread-specific key on the way of every exception;
// the reads must not clear the last error a caller is about to report.
void ThrowingKeepsTheLastError() {
    SetLastError(ERROR_PIPE_BUSY);
    try {
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(static_cast<DWORD>(ERROR_PIPE_BUSY), GetLastError());
}

void MutexesOfEachStaticKind() {
    pthread_mutex_t recursive = PTHREAD_RECURSIVE_MUTEX_INITIALIZER;
    EXPECT_EQ(0, pthread_mutex_lock(&recursive));
    EXPECT_EQ(0, pthread_mutex_lock(&recursive));
    EXPECT_EQ(0, pthread_mutex_unlock(&recursive));
    EXPECT_EQ(0, pthread_mutex_unlock(&recursive));
    EXPECT_EQ(EPERM, pthread_mutex_unlock(&recursive));
    EXPECT_EQ(0, pthread_mutex_destroy(&recursive));

    pthread_mutex_t normal = PTHREAD_MUTEX_INITIALIZER;
    EXPECT_EQ(0, pthread_mutex_lock(&normal));
    EXPECT_EQ(EDEADLK, pthread_mutex_lock(&normal));
    onThreads(1, [&] { EXPECT_EQ(EPERM, pthread_mutex_unlock(&normal)); });
    EXPECT_EQ(0, pthread_mutex_unlock(&normal));
    EXPECT_EQ(0, pthread_mutex_destroy(&normal));
}

void AMutexExcludesAndAConditionWakesEveryWaiter() {
    pthread_mutex_t mutex;
    ASSERT_EQ(0, pthread_mutex_init(&mutex, nullptr));
    pthread_cond_t condition = PTHREAD_COND_INITIALIZER;
    int inside = 0;
    int most = 0;
    bool open = false;
    std::atomic<int> through{0};
    std::tuple<pthread_mutex_t*, pthread_cond_t*, bool*> shared(&mutex, &condition, &open);
    HANDLE opener = CreateThread(
        nullptr, 0,
        [](void* argument) -> DWORD {
            Sleep(100);
            auto& state = *static_cast<std::tuple<pthread_mutex_t*, pthread_cond_t*, bool*>*>(argument);
            pthread_mutex_lock(std::get<0>(state));
            *std::get<2>(state) = true;
            pthread_cond_broadcast(std::get<1>(state));
            pthread_mutex_unlock(std::get<0>(state));
            return 0;
        },
        &shared, 0, nullptr);
    ASSERT_NE(nullptr, opener);
    onThreads(6, [&] {
        pthread_mutex_lock(&mutex);
        while (!open) pthread_cond_wait(&condition, &mutex);
        most = std::max(most, ++inside);
        Sleep(1);
        --inside;
        pthread_mutex_unlock(&mutex);
        ++through;
    });
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(opener, 30000));
    CloseHandle(opener);
    EXPECT_EQ(6, through.load());
    EXPECT_EQ(1, most);
    EXPECT_EQ(0, pthread_mutex_destroy(&mutex));
}

std::atomic<int> onceRuns{0};

void OnceRunsItsRoutineOnceAndEveryCallerWaitsForIt() {
    static pthread_once_t once = PTHREAD_ONCE_INIT;
    std::atomic<int> afterwards{0};
    onThreads(8, [&] {
        pthread_once(&once, [] {
            Sleep(50);
            ++onceRuns;
        });
        if (onceRuns.load() == 1) ++afterwards;
    });
    EXPECT_EQ(1, onceRuns.load());
    EXPECT_EQ(8, afterwards.load());
}

std::vector<void*> destroyed;

// A key's value is the thread's own, and its destructor runs when the
// thread ends, for a value that is set only.
void AKeysDestructorRunsAtTheEndOfEachThreadThatSetIt() {
    pthread_key_t key;
    ASSERT_EQ(0, pthread_key_create(&key, [](void* value) { destroyed.push_back(value); }));
    static int first = 1;
    static int second = 2;
    onThreads(1, [&] {
        EXPECT_EQ(nullptr, pthread_getspecific(key));
        EXPECT_EQ(0, pthread_setspecific(key, &first));
        EXPECT_EQ(&first, pthread_getspecific(key));
    });
    onThreads(1, [&] { EXPECT_EQ(0, pthread_setspecific(key, &second)); });
    onThreads(1, [&] { EXPECT_EQ(nullptr, pthread_getspecific(key)); });
    EXPECT_EQ((std::vector<void*>{&first, &second}), destroyed);
    EXPECT_EQ(nullptr, pthread_getspecific(key));
}

}  // namespace
}  // namespace hookhelper

int main() {
    using namespace hookhelper;
    const struct {
        const char* name;
        void (*run)();
    } cases[] = {
        {"AStaticIsMadeOnceWhileThreadsRaceForIt", &AStaticIsMadeOnceWhileThreadsRaceForIt},
        {"ExceptionsOnManyThreadsAreEachCaughtWhereThrown", &ExceptionsOnManyThreadsAreEachCaughtWhereThrown},
        {"ThrowingKeepsTheLastError", &ThrowingKeepsTheLastError},
        {"MutexesOfEachStaticKind", &MutexesOfEachStaticKind},
        {"AMutexExcludesAndAConditionWakesEveryWaiter", &AMutexExcludesAndAConditionWakesEveryWaiter},
        {"OnceRunsItsRoutineOnceAndEveryCallerWaitsForIt", &OnceRunsItsRoutineOnceAndEveryCallerWaitsForIt},
        {"AKeysDestructorRunsAtTheEndOfEachThreadThatSetIt", &AKeysDestructorRunsAtTheEndOfEachThreadThatSetIt},
    };
    for (const auto& entry : cases) {
        const int before = failures.load();
        entry.run();
        std::printf("%s %s\n", failures.load() == before ? "ok    " : "FAILED", entry.name);
    }
    if (failures.load() != 0) return 1;
    std::printf("thread runtime: all checks passed\n");
    return 0;
}

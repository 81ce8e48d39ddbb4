// The threading the C++ runtime needs, for the shipped programs, on the
// system's own primitives (linked into them only: cmake/windows.cmake).
//
// Why it is here: the libstdc++ and libgcc of Debian's mingw-w64 are built for
// POSIX threads and call a handful of pthread functions: thread-safe static
// initialisation (__cxa_guard_*: a recursive mutex made once, and a condition
// variable), the emergency pool for exceptions (a mutex) and the per-thread
// exception state (emutls: a mutex and a thread-specific key). The library
// that usually provides them, winpthread, is built without Control Flow
// Guard: it registers a TLS callback that is no valid call target, so a
// Windows that enforces CFG would end the program before its first
// instruction, and it brings code nothing here uses (thread cancellation by
// rewriting another thread's context, setting the system clock). The programs
// start their one extra thread with CreateThread and use nothing else of it.
//
// Exactly the functions the runtime's objects refer to are defined, with
// winpthread's types and static initialisers (<pthread.h>); any other is left
// undefined, so a runtime that starts to need more fails to link instead of
// pulling winpthread back in. Nothing here registers a TLS callback: a key's
// destructor runs from a fiber-local storage callback, which is ours and so a
// valid call target. The functions the runtime hands in (a once routine, a
// key's destructor) come from its own code, which is not built for CFG; they
// are called without the guard's check, which they could never pass.
#include <windows.h>

#include <errno.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <new>

namespace {

// A mutex of any kind, made on first use: pthread_mutex_t is a pointer-sized
// handle that starts as one of winpthread's static initialisers.
struct Mutex {
    SRWLOCK lock = SRWLOCK_INIT;
    std::atomic<DWORD> owner{0};
    unsigned depth = 0;
    bool recursive = false;
};

constexpr intptr_t normalInitializer = -1;   // PTHREAD_MUTEX_INITIALIZER
constexpr intptr_t checkingInitializer = -2;  // PTHREAD_ERRORCHECK_MUTEX_INITIALIZER
constexpr intptr_t recursiveInitializer = -3;  // PTHREAD_RECURSIVE_MUTEX_INITIALIZER

bool isInitializer(intptr_t value) {
    return value == normalInitializer || value == checkingInitializer || value == recursiveInitializer;
}

Mutex* newMutex(bool recursive) {
    void* memory = HeapAlloc(GetProcessHeap(), 0, sizeof(Mutex));
    if (memory == nullptr) return nullptr;
    Mutex* mutex = new (memory) Mutex;
    mutex->recursive = recursive;
    return mutex;
}

void deleteMutex(Mutex* mutex) {
    mutex->~Mutex();
    HeapFree(GetProcessHeap(), 0, mutex);
}

// The mutex behind a handle, made now when it still holds its initialiser;
// null when memory ran out. Two threads may race to make it: one wins.
Mutex* mutexOf(pthread_mutex_t* handle) {
    auto& slot = *reinterpret_cast<std::atomic<intptr_t>*>(handle);
    intptr_t value = slot.load(std::memory_order_acquire);
    if (!isInitializer(value)) return reinterpret_cast<Mutex*>(value);
    Mutex* made = newMutex(value == recursiveInitializer);
    if (made == nullptr) return nullptr;
    if (slot.compare_exchange_strong(value, reinterpret_cast<intptr_t>(made), std::memory_order_acq_rel)) return made;
    deleteMutex(made);
    return reinterpret_cast<Mutex*>(value);
}

// Condition variables live in the handle itself: CONDITION_VARIABLE is one
// pointer that starts as zero, where winpthread's initialiser is -1.
CONDITION_VARIABLE* conditionOf(pthread_cond_t* handle) {
    auto& slot = *reinterpret_cast<std::atomic<intptr_t>*>(handle);
    intptr_t initializer = -1;  // PTHREAD_COND_INITIALIZER
    slot.compare_exchange_strong(initializer, 0, std::memory_order_acq_rel);
    return reinterpret_cast<CONDITION_VARIABLE*>(handle);
}

// A key is an index into these: its fiber-local storage slot and destructor.
// emutls makes one key; a few more would fit.
constexpr unsigned keyCapacity = 8;
DWORD keySlots[keyCapacity];
void (*keyDestructors[keyCapacity])(void*);
std::atomic<unsigned> keyCount{0};

template <unsigned key>
[[clang::guard(nocf)]] void WINAPI destroyValue(void* value) {
    if (value != nullptr && keyDestructors[key] != nullptr) keyDestructors[key](value);
}

constexpr PFLS_CALLBACK_FUNCTION keyDestroyers[keyCapacity] = {&destroyValue<0>, &destroyValue<1>, &destroyValue<2>,
                                                               &destroyValue<3>, &destroyValue<4>, &destroyValue<5>,
                                                               &destroyValue<6>, &destroyValue<7>};

}  // namespace

extern "C" {

int pthread_mutex_init(pthread_mutex_t* handle, const pthread_mutexattr_t* attributes) {
    // The runtime makes only default mutexes at run time; the attribute
    // functions are not provided, so no caller can have other attributes.
    if (attributes != nullptr) return ENOTSUP;
    Mutex* mutex = newMutex(false);
    if (mutex == nullptr) return ENOMEM;
    *handle = reinterpret_cast<intptr_t>(mutex);
    return 0;
}

int pthread_mutex_destroy(pthread_mutex_t* handle) {
    if (!isInitializer(*handle) && *handle != 0) deleteMutex(reinterpret_cast<Mutex*>(*handle));
    *handle = normalInitializer;
    return 0;
}

int pthread_mutex_lock(pthread_mutex_t* handle) {
    Mutex* mutex = mutexOf(handle);
    if (mutex == nullptr) return ENOMEM;
    const DWORD self = GetCurrentThreadId();
    if (mutex->owner.load(std::memory_order_relaxed) == self) {
        if (!mutex->recursive) return EDEADLK;
        ++mutex->depth;
        return 0;
    }
    AcquireSRWLockExclusive(&mutex->lock);
    mutex->owner.store(self, std::memory_order_relaxed);
    mutex->depth = 1;
    return 0;
}

int pthread_mutex_unlock(pthread_mutex_t* handle) {
    if (isInitializer(*handle)) return EPERM;
    auto* mutex = reinterpret_cast<Mutex*>(*handle);
    if (mutex->owner.load(std::memory_order_relaxed) != GetCurrentThreadId()) return EPERM;
    if (--mutex->depth != 0) return 0;
    mutex->owner.store(0, std::memory_order_relaxed);
    ReleaseSRWLockExclusive(&mutex->lock);
    return 0;
}

int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* handle) {
    if (isInitializer(*handle)) return EPERM;
    auto* mutex = reinterpret_cast<Mutex*>(*handle);
    if (mutex->owner.load(std::memory_order_relaxed) != GetCurrentThreadId()) return EPERM;
    // The wait gives the lock up once, however deeply it is held, and takes it back.
    const unsigned depth = mutex->depth;
    mutex->owner.store(0, std::memory_order_relaxed);
    // INFINITE: it returns only when woken (or spuriously, which callers allow for).
    SleepConditionVariableSRW(conditionOf(condition), &mutex->lock, INFINITE, 0);
    mutex->owner.store(GetCurrentThreadId(), std::memory_order_relaxed);
    mutex->depth = depth;
    return 0;
}

int pthread_cond_broadcast(pthread_cond_t* condition) {
    WakeAllConditionVariable(conditionOf(condition));
    return 0;
}

// 0: not run yet, 1: running on some thread, 2: done.
[[clang::guard(nocf)]] int pthread_once(pthread_once_t* once, void (*routine)()) {
    auto& state = *reinterpret_cast<std::atomic<long>*>(once);
    long expected = 0;
    if (state.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
        routine();
        state.store(2, std::memory_order_release);
        return 0;
    }
    // Another thread runs it: the routines the runtime passes take moments.
    while (state.load(std::memory_order_acquire) != 2) SwitchToThread();
    return 0;
}

int pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
    const unsigned index = keyCount.fetch_add(1);
    if (index >= keyCapacity) return EAGAIN;
    keyDestructors[index] = destructor;
    const DWORD slot = FlsAlloc(keyDestroyers[index]);
    if (slot == FLS_OUT_OF_INDEXES) return EAGAIN;
    keySlots[index] = slot;
    *key = index;
    return 0;
}

// The last error is the caller's: FlsGetValue clears it on success, and the
// runtime reads a key on the way of every thrown exception.
void* pthread_getspecific(pthread_key_t key) {
    if (key >= keyCapacity) return nullptr;
    const DWORD error = GetLastError();
    void* value = FlsGetValue(keySlots[key]);
    SetLastError(error);
    return value;
}

int pthread_setspecific(pthread_key_t key, const void* value) {
    if (key >= keyCapacity) return EINVAL;
    const DWORD error = GetLastError();
    const bool set = FlsSetValue(keySlots[key], const_cast<void*>(value)) != FALSE;
    SetLastError(error);
    return set ? 0 : ENOMEM;
}

}  // extern "C"

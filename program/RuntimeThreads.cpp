// The POSIX thread functions that the C++ runtime itself calls: its exception handling locks the
// emergency exception buffer and the unwinder's tables with mutexes, initialises them once, and
// keeps the current exception of each thread under a thread key. The installer starts its threads
// with CreateThread and uses no std::thread or std::mutex, so this small set is all it needs.
// Linking the runtime's thread library for it brought about 30 KB: creating a thread there links
// its whole implementation, cancellation, condition variables and read-write locks included.
//
// Like the throw helpers, these must be objects of the program itself: the linker then finds them
// before it reads the thread library. Code that calls any other pthread function (std::thread,
// for one) pulls that library in, and the link then stops on the functions defined twice here
// and there, so the two can never be mixed unnoticed.
#include <pthread.h>
#include <windows.h>

#include <cerrno>

extern "C" {
// The C runtime's table of thread-key destructors, run when a thread ends (its TLS callback).
int __mingwthr_key_dtor(DWORD key, void (*destructor)(void*));
}

namespace {

// A mutex is a pointer-sized slot. Until first used it holds PTHREAD_MUTEX_INITIALIZER (the
// runtime's static mutexes start so) or 0; then it points to an SRW lock of its own. Two threads
// that find it unused both make a lock; one of them is kept.
constexpr intptr_t kUnused = PTHREAD_MUTEX_INITIALIZER;

SRWLOCK* LockOf(pthread_mutex_t* mutex) {
    auto* slot = reinterpret_cast<void* volatile*>(mutex);
    void* seen = InterlockedCompareExchangePointer(slot, nullptr, nullptr);
    if (seen != reinterpret_cast<void*>(kUnused) && seen != nullptr) return static_cast<SRWLOCK*>(seen);
    auto* made = static_cast<SRWLOCK*>(HeapAlloc(GetProcessHeap(), 0, sizeof(SRWLOCK)));
    if (made == nullptr) return nullptr;
    InitializeSRWLock(made);
    void* before = InterlockedCompareExchangePointer(slot, made, seen);
    if (before == seen) return made;
    HeapFree(GetProcessHeap(), 0, made);
    return static_cast<SRWLOCK*>(before);
}

// The states of a pthread_once_t.
constexpr LONG kNotRun = PTHREAD_ONCE_INIT;
constexpr LONG kRunning = 1;
constexpr LONG kDone = 2;

}  // namespace

extern "C" {

int pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t*) {
    *mutex = kUnused;
    return 0;
}

int pthread_mutex_destroy(pthread_mutex_t* mutex) {
    const intptr_t lock = *mutex;
    if (lock != kUnused && lock != 0) HeapFree(GetProcessHeap(), 0, reinterpret_cast<void*>(lock));
    *mutex = kUnused;
    return 0;
}

int pthread_mutex_lock(pthread_mutex_t* mutex) {
    SRWLOCK* lock = LockOf(mutex);
    if (lock == nullptr) return ENOMEM;
    AcquireSRWLockExclusive(lock);
    return 0;
}

int pthread_mutex_unlock(pthread_mutex_t* mutex) {
    const intptr_t lock = *mutex;
    if (lock == kUnused || lock == 0) return EPERM;  // never locked
    ReleaseSRWLockExclusive(reinterpret_cast<SRWLOCK*>(lock));
    return 0;
}

// The first caller runs `function`; the others wait until it has returned. The runtime's
// initialisers are short, so a waiter yields its time slice rather than block on an event.
int pthread_once(pthread_once_t* once, void (*function)(void)) {
    if (InterlockedCompareExchange(once, kDone, kDone) == kDone) return 0;
    if (InterlockedCompareExchange(once, kRunning, kNotRun) == kNotRun) {
        function();
        InterlockedExchange(once, kDone);
        return 0;
    }
    while (InterlockedCompareExchange(once, kDone, kDone) != kDone) Sleep(1);
    return 0;
}

int pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
    const DWORD index = TlsAlloc();
    if (index == TLS_OUT_OF_INDEXES) return EAGAIN;
    if (destructor != nullptr && __mingwthr_key_dtor(index, destructor) != 0) {
        TlsFree(index);
        return ENOMEM;
    }
    *key = index;
    return 0;
}

// TlsGetValue clears the thread's last error; the runtime may look a key up between a failed
// system call and the caller's GetLastError, so the error is kept.
void* pthread_getspecific(pthread_key_t key) {
    const DWORD error = GetLastError();
    void* value = TlsGetValue(key);
    SetLastError(error);
    return value;
}

int pthread_setspecific(pthread_key_t key, const void* value) {
    return TlsSetValue(key, const_cast<void*>(value)) ? 0 : EINVAL;
}

}  // extern "C"

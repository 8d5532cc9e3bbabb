// The program's own POSIX thread functions, linked as the installer links them, under the load the
// C++ runtime puts on them: exceptions thrown and caught on several threads at once (the
// unwinder's table lock, each thread's exception state under a thread key), and each function on
// its own where a fault would show as a wrong count. A program of its own, not a gtest case:
// googletest links the runtime's thread library, and the two cannot be linked together. Exit code
// 0 when every check holds.
#include <pthread.h>
#include <windows.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <vector>

namespace {

int failures = 0;

void Expect(bool holds, const char* what, long got) {
    if (holds) return;
    ++failures;
    std::printf("FAILED: %s (got %ld)\n", what, got);
}

DWORD WINAPI RunFunction(void* function) {
    (*static_cast<std::function<void()>*>(function))();
    return 0;
}

// Runs `body(i)` on `count` threads started together, and waits for all of them.
void OnThreads(int count, const std::function<void(int)>& body) {
    std::vector<std::function<void()>> bodies;
    for (int i = 0; i < count; ++i) bodies.emplace_back([&body, i] { body(i); });
    std::vector<HANDLE> threads;
    for (auto& b : bodies) threads.push_back(CreateThread(nullptr, 0, RunFunction, &b, 0, nullptr));
    WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE);
    for (HANDLE t : threads) CloseHandle(t);
}

struct Numbered {
    int number;
};

void ExceptionsOnManyThreadsAtOnce() {
    constexpr int kThreads = 6, kThrows = 3000;
    volatile LONG caught = 0, right = 0;
    OnThreads(kThreads, [&](int thread) {
        for (int i = 0; i < kThrows; ++i) {
            try {
                try {
                    throw Numbered{thread * kThrows + i};
                } catch (const Numbered&) {
                    // While handling one exception, this thread's state holds it; a second one
                    // carried by exception_ptr and rethrown must not be confused with another
                    // thread's.
                    std::exception_ptr inner = std::current_exception();
                    std::rethrow_exception(inner);
                }
            } catch (const Numbered& n) {
                InterlockedIncrement(&caught);
                if (n.number == thread * kThrows + i && std::uncaught_exceptions() == 0) InterlockedIncrement(&right);
            }
        }
    });
    Expect(caught == kThreads * kThrows, "every exception caught", caught);
    Expect(right == kThreads * kThrows, "every thread caught its own exception", right);
}

pthread_mutex_t counterLock = PTHREAD_MUTEX_INITIALIZER;
long counter = 0;

void MutexKeepsIncrementsApart() {
    constexpr int kThreads = 4, kIncrements = 50000;
    OnThreads(kThreads, [](int) {
        for (int i = 0; i < kIncrements; ++i) {
            pthread_mutex_lock(&counterLock);
            const long seen = counter;
            if (i % 1000 == 0) SwitchToThread();  // invites another thread in if the lock leaks
            counter = seen + 1;
            pthread_mutex_unlock(&counterLock);
        }
    });
    Expect(counter == kThreads * kIncrements, "no increment lost under the static mutex", counter);

    pthread_mutex_t made;
    pthread_mutex_init(&made, nullptr);
    Expect(pthread_mutex_lock(&made) == 0 && pthread_mutex_unlock(&made) == 0, "an initialised mutex locks", 0);
    Expect(pthread_mutex_destroy(&made) == 0, "a mutex is destroyed", 0);
}

pthread_once_t once = PTHREAD_ONCE_INIT;
volatile LONG onceRuns = 0;
volatile LONG onceFinished = 0;

void SlowInitialiser() {
    InterlockedIncrement(&onceRuns);
    Sleep(50);  // the other threads arrive while it runs
    onceFinished = 1;
}

void OnceRunsOnceAndOthersWaitForIt() {
    volatile LONG sawUnfinished = 0;
    OnThreads(8, [&](int) {
        pthread_once(&once, SlowInitialiser);
        if (onceFinished != 1) InterlockedIncrement(&sawUnfinished);
    });
    Expect(onceRuns == 1, "the initialiser ran once", onceRuns);
    Expect(sawUnfinished == 0, "no caller returned before the initialiser had", sawUnfinished);
}

volatile LONG destroyed = 0;
void* destroyedValue = nullptr;
int mine = 0, theirs = 0;

void CountDestruction(void* value) {
    destroyedValue = value;
    InterlockedIncrement(&destroyed);
}

void KeysHoldValuesPerThreadAndDestroyThem() {
    pthread_key_t key;
    Expect(pthread_key_create(&key, CountDestruction) == 0, "a key is made", 0);
    pthread_setspecific(key, &mine);
    volatile LONG otherSawNothing = 0;
    OnThreads(1, [&](int) {
        if (pthread_getspecific(key) == nullptr) otherSawNothing = 1;
        pthread_setspecific(key, &theirs);
    });
    Expect(otherSawNothing == 1, "a new thread starts without the value", 0);
    Expect(pthread_getspecific(key) == &mine, "this thread keeps its own value", 0);
    Expect(destroyed == 1 && destroyedValue == &theirs, "the ended thread's value was destroyed", destroyed);
    OnThreads(1, [](int) {});
    Expect(destroyed == 1, "a thread that set nothing destroys nothing", destroyed);

    SetLastError(1234);
    (void)pthread_getspecific(key);
    Expect(GetLastError() == 1234, "looking a key up keeps the last error", static_cast<long>(GetLastError()));
}

}  // namespace

int main() {
    ExceptionsOnManyThreadsAtOnce();
    MutexKeepsIncrementsApart();
    OnceRunsOnceAndOthersWaitForIt();
    KeysHoldValuesPerThreadAndDestroyThem();
    std::printf(failures == 0 ? "all runtime thread checks passed\n" : "%d checks failed\n", failures);
    return failures == 0 ? 0 : 1;
}

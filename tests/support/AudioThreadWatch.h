/*
 * Counts heap allocations and calls that may block, made while a thread is marked by a Scope, so a
 * test can check that a real-time section does neither. The replaced C library functions and
 * operator new/delete, or the sanitizer's malloc hook, report to the one global audioThreadWatch,
 * which counts only on threads whose thread-local flag is set. Locks on allowedMutex go to
 * allowedLocks instead of blockingCalls. Under address or thread sanitizer only allocations are
 * seen; otherwise each replacement counts and then forwards to glibc's __libc_* entry points or to
 * the next definition found with dlsym(RTLD_NEXT).
 */
#pragma once

// The C library's own declarations come first, so that the replacements below
// match them.
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

// Watches what the code under test does on a real-time thread: heap allocations and
// calls that can block or stall (locks other than one allowed lock, condition waits,
// sleeps, wake-ups of other threads, file opens). Include this header in exactly one translation unit of a
// test program: it replaces the C library's allocation and blocking functions for the whole program (without
// sanitizers) or hooks the sanitizer's allocator (with them).
namespace slivver::test
{
// Counters are atomics with relaxed ordering: they are bumped from inside malloc and lock calls on
// any watched thread and can be read from another thread without a data race, but give no ordering
// with other memory.
struct AudioThreadWatch
{
    // One per call, not per byte; calloc, realloc, the memalign family and every operator new
    // count, while frees are never counted.
    std::atomic<long> allocations{ 0 };
    std::atomic<long> blockingCalls{ 0 };
    // Locks of allowedMutex taken while watching; these leave blockingCalls untouched.
    std::atomic<long> allowedLocks{ 0 };
    // Null exempts nothing, since noteBlocking compares it only with a non-null mutex argument.
    std::atomic<const void*> allowedMutex{ nullptr };
    // Holds only the pointer to the name literal each replacement passes, so storing it never
    // allocates.
    std::atomic<const char*> lastBlockingCall{ "" };

    /** True on a thread while it runs code that must not allocate or block. */
    static inline thread_local bool watching = false;

    /** Whether blocking calls can be seen in this build (not under sanitizers, whose
        own interceptors own those symbols). */
    static bool seesBlockingCalls() noexcept;

    // Runs inside every allocation of the program, so it must not allocate; the thread-local test
    // keeps unwatched threads off the shared counter.
    void noteAllocation() noexcept
    {
        if (watching)
            allocations.fetch_add (1, std::memory_order_relaxed);
    }

    // Only pthread_mutex_lock passes a mutex, so only plain mutex locks can be exempted; condition
    // waits, rwlocks, sleeps, semaphores and opens always count.
    void noteBlocking (const char* what, const void* mutex = nullptr) noexcept
    {
        if (!watching)
            return;
        if (mutex != nullptr && mutex == allowedMutex.load (std::memory_order_relaxed))
        {
            allowedLocks.fetch_add (1, std::memory_order_relaxed);
            return;
        }
        blockingCalls.fetch_add (1, std::memory_order_relaxed);
        lastBlockingCall.store (what, std::memory_order_relaxed);
    }

    /** Marks the calling thread's real-time section for its lifetime. */
    struct Scope
    {
        // The flag is per thread, so a Scope marks only its own thread; the destructor clears
        // rather than restores it, so an inner Scope ends watching for an enclosing one too.
        Scope() noexcept { watching = true; }
        ~Scope() { watching = false; }
    };
};

// Inline, so every translation unit sees this single instance.
inline AudioThreadWatch audioThreadWatch;
} // namespace slivver::test

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces sanitizers through these macros, Clang through __has_feature below.
#define SLIVVER_WATCH_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SLIVVER_WATCH_SANITIZED 1
#endif
#endif

#if SLIVVER_WATCH_SANITIZED
#include <sanitizer/allocator_interface.h>

// The sanitizer's interceptors own the blocking symbols, so none are replaced and blocking calls
// stay unseen.
bool slivver::test::AudioThreadWatch::seesBlockingCalls() noexcept
{
    return false;
}

namespace
{
// Called by the sanitizer allocator for each allocation; the size is ignored because only the
// count matters.
void slivverWatchMallocHook (const volatile void*, size_t)
{
    slivver::test::audioThreadWatch.noteAllocation();
}
// Frees are not counted, but the install call needs both hooks.
void slivverWatchFreeHook (const volatile void*) {}

// The sanitizer's allocator calls the hook for every allocation of the program.
[[maybe_unused]] const int slivverWatchHooksInstalled =
    __sanitizer_install_malloc_and_free_hooks (slivverWatchMallocHook, slivverWatchFreeHook);
} // namespace
#else
#include <dlfcn.h>

bool slivver::test::AudioThreadWatch::seesBlockingCalls() noexcept
{
    return true;
}

// glibc's internal allocator entry points; the replacements call these directly so they neither
// recurse into themselves nor count twice.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);

    // Each allocation replacement counts first, then hands the request to glibc unchanged.
    void* malloc (size_t size)
    {
        slivver::test::audioThreadWatch.noteAllocation();
        return __libc_malloc (size);
    }
    void* calloc (size_t count, size_t size)
    {
        slivver::test::audioThreadWatch.noteAllocation();
        return __libc_calloc (count, size);
    }
    void* realloc (void* pointer, size_t size)
    {
        slivver::test::audioThreadWatch.noteAllocation();
        return __libc_realloc (pointer, size);
    }
    void* memalign (size_t alignment, size_t size)
    {
        slivver::test::audioThreadWatch.noteAllocation();
        return __libc_memalign (alignment, size);
    }
    void* aligned_alloc (size_t alignment, size_t size)
    {
        slivver::test::audioThreadWatch.noteAllocation();
        // Served by __libc_memalign, the same entry point memalign uses.
        return __libc_memalign (alignment, size);
    }
    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        slivver::test::audioThreadWatch.noteAllocation();
        *result = __libc_memalign (alignment, size);
        // Returns 0 when memory was obtained or when the size was zero (a null result is allowed
        // then), otherwise ENOMEM; errno is not set, matching posix_memalign's return-code
        // convention.
        return *result != nullptr || size == 0 ? 0 : ENOMEM;
    }
    void free (void* pointer)
    {
        __libc_free (pointer);
    }
}

// The next definition of a C library function, looked up once.
#define SLIVVER_NEXT(name)                                                                                   \
    static auto* const next = reinterpret_cast<decltype (&::name)> (dlsym (RTLD_NEXT, #name))

extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        SLIVVER_NEXT (pthread_mutex_lock);
        // The mutex is passed so a lock on allowedMutex can be told apart from any other.
        slivver::test::audioThreadWatch.noteBlocking ("pthread_mutex_lock", mutex);
        return next (mutex);
    }
    int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
    {
        // Versioned: the unversioned lookup may find the old condition variable ABI.
        static auto* const next = reinterpret_cast<decltype (&::pthread_cond_wait)> (
            dlvsym (RTLD_NEXT, "pthread_cond_wait", "GLIBC_2.3.2"));
        // No mutex is passed, so a condition wait always counts even on the allowed mutex.
        slivver::test::audioThreadWatch.noteBlocking ("pthread_cond_wait");
        return next (condition, mutex);
    }
    int pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex,
                                const struct timespec* until)
    {
        static auto* const next = reinterpret_cast<decltype (&::pthread_cond_timedwait)> (
            dlvsym (RTLD_NEXT, "pthread_cond_timedwait", "GLIBC_2.3.2"));
        slivver::test::audioThreadWatch.noteBlocking ("pthread_cond_timedwait");
        return next (condition, mutex, until);
    }
    int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
    {
        SLIVVER_NEXT (pthread_rwlock_rdlock);
        slivver::test::audioThreadWatch.noteBlocking ("pthread_rwlock_rdlock");
        return next (lock);
    }
    int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
    {
        SLIVVER_NEXT (pthread_rwlock_wrlock);
        slivver::test::audioThreadWatch.noteBlocking ("pthread_rwlock_wrlock");
        return next (lock);
    }
    int pthread_join (pthread_t thread, void** result)
    {
        SLIVVER_NEXT (pthread_join);
        slivver::test::audioThreadWatch.noteBlocking ("pthread_join");
        return next (thread, result);
    }
    int sem_wait (sem_t* semaphore)
    {
        SLIVVER_NEXT (sem_wait);
        slivver::test::audioThreadWatch.noteBlocking ("sem_wait");
        return next (semaphore);
    }
    // Waking another thread is a system call too, and on a busy machine one stalled
    // its caller for milliseconds.
    int sem_post (sem_t* semaphore)
    {
        SLIVVER_NEXT (sem_post);
        slivver::test::audioThreadWatch.noteBlocking ("sem_post");
        return next (semaphore);
    }
    int nanosleep (const struct timespec* duration, struct timespec* remaining)
    {
        SLIVVER_NEXT (nanosleep);
        slivver::test::audioThreadWatch.noteBlocking ("nanosleep");
        return next (duration, remaining);
    }
    int clock_nanosleep (clockid_t clock, int flags, const struct timespec* duration,
                         struct timespec* remaining)
    {
        SLIVVER_NEXT (clock_nanosleep);
        slivver::test::audioThreadWatch.noteBlocking ("clock_nanosleep");
        return next (clock, flags, duration, remaining);
    }
    int usleep (useconds_t microseconds)
    {
        SLIVVER_NEXT (usleep);
        slivver::test::audioThreadWatch.noteBlocking ("usleep");
        return next (microseconds);
    }
    int open (const char* path, int flags, ...)
    {
        SLIVVER_NEXT (open);
        slivver::test::audioThreadWatch.noteBlocking ("open");
        va_list arguments;
        va_start (arguments, flags);
        // The mode argument is only present when O_CREAT or O_TMPFILE is set; reading it otherwise
        // would take a value the caller never passed, so 0 is forwarded instead.
        const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t) va_arg (arguments, int) : 0;
        va_end (arguments);
        return next (path, flags, mode);
    }
    int open64 (const char* path, int flags, ...)
    {
        SLIVVER_NEXT (open64);
        slivver::test::audioThreadWatch.noteBlocking ("open64");
        va_list arguments;
        va_start (arguments, flags);
        const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t) va_arg (arguments, int) : 0;
        va_end (arguments);
        return next (path, flags, mode);
    }
    int openat (int folder, const char* path, int flags, ...)
    {
        SLIVVER_NEXT (openat);
        slivver::test::audioThreadWatch.noteBlocking ("openat");
        va_list arguments;
        va_start (arguments, flags);
        const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t) va_arg (arguments, int) : 0;
        va_end (arguments);
        return next (folder, path, flags, mode);
    }
}
#undef SLIVVER_NEXT

// Calls __libc_malloc directly so the allocation counts once rather than again in the replaced
// malloc; size 0 becomes 1 so each new returns a distinct non-null pointer, and failure throws
// bad_alloc.
void* operator new (size_t size)
{
    slivver::test::audioThreadWatch.noteAllocation();
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
// Array forms delegate to the scalar form, so each counts exactly once.
void* operator new[] (size_t size)
{
    return operator new (size);
}
// Returns null on failure instead of throwing.
void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    slivver::test::audioThreadWatch.noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new[] (size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new (size, tag);
}
void* operator new (size_t size, std::align_val_t alignment)
{
    slivver::test::audioThreadWatch.noteAllocation();
    if (void* p = __libc_memalign ((size_t) alignment, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (size_t size, std::align_val_t alignment)
{
    return operator new (size, alignment);
}
// Every delete form frees with __libc_free, matching memory that came from __libc_malloc or
// __libc_memalign.
void operator delete (void* p) noexcept
{
    __libc_free (p);
}
void operator delete[] (void* p) noexcept
{
    __libc_free (p);
}
void operator delete (void* p, size_t) noexcept
{
    __libc_free (p);
}
void operator delete[] (void* p, size_t) noexcept
{
    __libc_free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    __libc_free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    __libc_free (p);
}
void operator delete (void* p, size_t, std::align_val_t) noexcept
{
    __libc_free (p);
}
void operator delete[] (void* p, size_t, std::align_val_t) noexcept
{
    __libc_free (p);
}
#endif

#pragma once

// Counts the calls that hand bytes to the system on one descriptor, send() and write(),
// by standing in for both in the test program: a test sets g_outputFd and reads
// g_outputCalls. Included by one source of a test program only.
#include <dlfcn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

namespace {
std::atomic<int> g_outputFd{-1};
std::atomic<int> g_outputCalls{0};
} // namespace

extern "C" ssize_t send(int fd, const void *data, size_t size, int flags)
{
    using Real = ssize_t (*)(int, const void *, size_t, int);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "send"));
    if (fd == g_outputFd)
        ++g_outputCalls;
    return real(fd, data, size, flags);
}

extern "C" ssize_t write(int fd, const void *data, size_t size)
{
    using Real = ssize_t (*)(int, const void *, size_t);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "write"));
    if (fd == g_outputFd)
        ++g_outputCalls;
    return real(fd, data, size);
}

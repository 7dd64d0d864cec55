// A full disk as far as this process can tell, for the tests of what the
// program writes: while a DiskFull lives, no file may grow past the given
// size (RLIMIT_FSIZE, which binds root too), and a write past it fails with
// EFBIG instead of killing the process. Undone when it goes out of scope.
#pragma once

#include <csignal>
#include <sys/resource.h>

class DiskFull {
public:
    explicit DiskFull(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_savedSignal = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = m_saved;
        small.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~DiskFull()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedSignal);
    }
    DiskFull(const DiskFull&) = delete;
    DiskFull& operator=(const DiskFull&) = delete;

private:
    struct rlimit m_saved {};
    void (*m_savedSignal)(int) = SIG_DFL;
};

// Loaded into the writer (LD_PRELOAD): opening a nameless file fails as on a
// file system that makes none, so the writer takes its named way; with
// ZN7_KILL_BEFORE_RENAME=1 the process is killed (SIGKILL) at its first
// rename, between making its file and naming it after its inode.
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
int openFile(const char* path, int flags, va_list args)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE)
        mode = mode_t(va_arg(args, int));
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return int(::syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}
} // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = openFile(path, flags, args);
    va_end(args);
    return fd;
}

int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = openFile(path, flags, args);
    va_end(args);
    return fd;
}

int rename(const char* from, const char* to)
{
    const char* kill = std::getenv("ZN7_KILL_BEFORE_RENAME");
    if (kill && std::strcmp(kill, "1") == 0)
        ::raise(SIGKILL);
    return int(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0));
}

} // extern "C"

// Watches on files a test has put where the program must not read: which
// files of a folder were opened (the kernel reports each opening), and a
// FIFO that tells whether anything opened it for reading. A read of such a
// FIFO never blocks the program: the watch opens its other end for each
// reader and closes it at once, so the reader meets the end of the file.
// Nothing here waits on a clock.
#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// The names of the files of one folder opened since the watch began.
class OpenWatch {
public:
    explicit OpenWatch(const QString& folder)
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            m_watch = inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN);
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool watching() const { return m_fd >= 0 && m_watch >= 0; }

    // Forgets the openings reported so far (the test's own).
    void forget()
    {
        opened();
        m_opened.clear();
    }

    // Every opening reported so far (a name once for each).
    QStringList opened()
    {
        alignas(inotify_event) char buf[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0)
                break;
            for (char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                if (e->len > 0)
                    m_opened << QString::fromUtf8(e->name);
                p += sizeof(inotify_event) + e->len;
            }
        }
        return m_opened;
    }

private:
    int m_fd = -1;
    int m_watch = -1;
    QStringList m_opened;
};

// A FIFO at path, and how many times something opened it for reading.
class FifoWatch {
public:
    explicit FifoWatch(const QString& path) : m_path(QFile::encodeName(path))
    {
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        if (m_made)
            m_thread = std::thread([this] { serve(); });
    }
    ~FifoWatch() { readers(); }
    bool made() const { return m_made; }

    // The readers that came; the watch ends here.
    int readers()
    {
        if (m_thread.joinable()) {
            // A reader of our own lets the writer's last opening return.
            m_ending = true;
            const int fd = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            m_thread.join();
            if (fd >= 0)
                ::close(fd);
        }
        return m_readers;
    }

private:
    void serve()
    {
        for (;;) {
            // Returns once a reader has the FIFO open.
            const int fd = ::open(m_path.constData(), O_WRONLY | O_CLOEXEC);
            if (fd < 0 && errno == EINTR)
                continue;
            if (fd >= 0)
                ::close(fd);
            if (m_ending || fd < 0)
                return;
            ++m_readers;
        }
    }

    QByteArray m_path;
    bool m_made = false;
    std::atomic<bool> m_ending{false};
    std::atomic<int> m_readers{0};
    std::thread m_thread;
};

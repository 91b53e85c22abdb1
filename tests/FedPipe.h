#pragma once

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

// A named pipe standing where a reader's input file belongs. A thread of the test feeds `text`
// to the first reader that opens it, then an empty file to any later one; so a reader that
// takes the pipe (rather than refusing it) reads that text and goes on, and the test fails on
// what the reader did instead of hanging. The thread never waits in open(): it looks for a
// reader without waiting, and stops when the pipe goes out of scope.
class FedPipe {
public:
    FedPipe(std::filesystem::path path, std::string text) : m_path(std::move(path)), m_text(std::move(text))
    {
        m_made = ::mkfifo(m_path.c_str(), 0644) == 0;
        if (m_made) m_feeder = std::thread([this] { Feed(); });
    }
    ~FedPipe()
    {
        m_stop = true;
        if (m_feeder.joinable()) m_feeder.join();
    }
    FedPipe(const FedPipe&) = delete;
    FedPipe& operator=(const FedPipe&) = delete;

    bool Made() const { return m_made; }
    const std::filesystem::path& Path() const { return m_path; }
    // How many times a reader opened the pipe.
    int Opened() const { return m_opened; }

private:
    void Feed()
    {
        // A reader that closes early must not end the test through SIGPIPE: the write fails.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        while (!m_stop) {
            // Without waiting: opening for writing fails (ENXIO) while no reader holds the pipe.
            const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                if (errno != ENXIO && errno != EINTR) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            if (m_opened++ == 0) {
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
                const char* p = m_text.data();
                std::size_t left = m_text.size();
                while (left > 0) {
                    const ssize_t n = ::write(fd, p, left);
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) break;
                    p += n;
                    left -= static_cast<std::size_t>(n);
                }
            }
            ::close(fd);
            // The reader still holds the pipe while it reads to the end: it is not counted again.
            while (!m_stop) {
                const int again = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (again < 0) break;
                ::close(again);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
    }

    std::filesystem::path m_path;
    std::string m_text;
    bool m_made = false;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_opened{0};
    std::thread m_feeder;
};

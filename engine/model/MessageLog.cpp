/*
 * Sends messages to a callback, standard output and a log file, through one replaceable
 * process-wide instance and a second one for the tracker. One mutex guards the two instance
 * pointers; each instance has its own recursive mutex for its callback, file descriptor and kept
 * lines. The Create functions swap in a new instance and set its callback. Open then starts the
 * file, and lines held back until then follow its first line.
 */
#include "engine/model/MessageLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

#include "engine/io/StepOutputFiles.h"
#include "platform/AppendFile.h"

#include <unistd.h>

namespace {
std::mutex g_instanceMutex;
std::unique_ptr<MessageLog> g_instance;
std::unique_ptr<MessageLog> g_trackerInstance;
}  // namespace

MessageLog* MessageLog::Instance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_instance) g_instance = std::make_unique<MessageLog>();
    return g_instance.get();
}

MessageLog* MessageLog::TrackerInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_trackerInstance) g_trackerInstance = std::make_unique<MessageLog>();
    return g_trackerInstance.get();
}

MessageLog* MessageLog::Create(const std::string& path, Callback callback, std::int32_t userValue) {
    MessageLog* log = CreateWithoutFile(callback, userValue);
    log->Open(path);
    return log;
}

// The old instance is destroyed here, so a pointer taken from Instance before the call must not be
// used after it. The lock ends before SetCallback, which needs only the new instance's own mutex.
MessageLog* MessageLog::CreateWithoutFile(Callback callback, std::int32_t userValue) {
    MessageLog* log = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        g_instance.reset();   // closes the old file before a new one opens
        g_instance = std::make_unique<MessageLog>();
        log = g_instance.get();
    }
    log->SetCallback(callback, userValue);
    return log;
}

MessageLog* MessageLog::CreateKeepingLines(Callback callback, std::int32_t userValue) {
    MessageLog* log = CreateWithoutFile(callback, userValue);
    std::lock_guard<std::recursive_mutex> lock(log->m_mutex);
    log->m_keepLines = true;
    return log;
}

std::string MessageLog::LogFileNameFor(const std::string& path) {
    // Only the file name is cut at its first '.': a dot in a folder name must not move the log.
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // The search starts at the name: "run/m.v1.txt" gives "run/mLog.txt", and so does "run/m",
    // which has no dot to cut at.
    const std::size_t dot = path.find('.', nameStart);
    const std::string stem = dot == std::string::npos ? path : path.substr(0, dot);
    return stem + "Log.txt";
}

void MessageLog::SetCallback(Callback callback, std::int32_t userValue) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_callback = callback;
    m_userValue = userValue;
}

int MessageLog::Open(const std::string& path) {
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        m_fileName = LogFileNameFor(path);
        m_appendFailed = false;
        m_fd = korvo::OpenFileForAppending(m_fileName, m_openError);
        if (m_fd < 0) {
            // Lines kept for this file are given up, so a later Open does not bring them back.
            m_keptLines.clear();
            m_keepLines = false;
            std::fputs("Cannot Create or Open Mekon Message Log file.\n", stdout);
            std::fflush(stdout);
            return 0;
        }
    }
    Write("New Log File \n");
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Append, not Write: these lines reached the callback and standard output when they were
    // written.
    if (!m_keptLines.empty()) Append(m_keptLines);
    m_keptLines.clear();
    m_keepLines = false;
    return 1;
}

namespace {
thread_local int t_quiet = 0;   // the Quiet objects alive on this thread
}  // namespace

// A count rather than a flag lets Quiet objects nest: output resumes when the last one on the
// thread is gone.
MessageLog::Quiet::Quiet() { ++t_quiet; }
MessageLog::Quiet::~Quiet() { --t_quiet; }

void MessageLog::Write(const std::string& text) {
    if (t_quiet > 0) return;
    // Held over all three outputs, so that lines from two threads come in the same order in each.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_callback) m_callback(text, m_userValue);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    if (m_fd >= 0) {
        Append(text);
    } else if (m_keepLines) {
        m_keptLines += text;
    }
}

void MessageLog::Append(const std::string& text) {
    // The append is tried first, so lines after a failure still go to the file if it takes them
    // again.
    if (korvo::AppendToFile(m_fd, text) || m_appendFailed) return;
    // A log that loses lines (a full disk) is a lost output of the run, told once per opening
    // to the caller that counts them; the lines still reach standard output and the callback.
    m_appendFailed = true;
    NoteOutputFailure(m_fileName + ": a line could not be appended to the log: " + std::strerror(errno));
}

MessageLog::~MessageLog() {
    if (m_fd >= 0) ::close(m_fd);
}

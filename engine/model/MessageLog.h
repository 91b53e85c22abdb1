#pragma once

#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>

// The engine's only channel for messages. One process-wide instance sends each line, in
// order, to the callback the application installs, to standard output and to the log file
// (flushed after every line). Write adds nothing to the text: callers end their own lines.
//
// The log file of a model file lies in the model file's folder and is named after the
// model file's stem (its file name up to the first '.') followed by "Log.txt": the log of
// "/tmp/a.b/run/m.txt" is "/tmp/a.b/run/mLog.txt". An empty path gives "Log.txt" in the
// current folder. The file is appended to; each opening starts with "New Log File \n".
//
// Writes from the interface thread and the simulation worker are serialised by a mutex;
// the callback runs on the writing thread (a window layer posts to its own thread).
class MessageLog {
public:
    using Callback = void (*)(std::string message, std::int32_t userValue);

    // The process-wide instance; made empty (no file, no callback) on first use.
    static MessageLog* Instance();

    // Replaces the process-wide instance: closes the old one's file, makes a new one with the
    // callback, and opens the log of `path`. Returns the new instance whether or not the file
    // opened (an unopenable file is reported once on standard output).
    static MessageLog* Create(const std::string& path, Callback callback, std::int32_t userValue);
    // The same without a file: lines go to the callback and standard output until Open.
    static MessageLog* CreateWithoutFile(Callback callback, std::int32_t userValue);
    // The same, and the lines are also kept until Open, which puts them into the file after
    // its first line: a program that refuses its input before it opens the log leaves no log
    // file, and one that goes on has every line in it.
    static MessageLog* CreateKeepingLines(Callback callback, std::int32_t userValue);

    // A second instance for the image tracker: never opened, never given a callback.
    static MessageLog* TrackerInstance();

    // The log file name for a model path (see above).
    static std::string LogFileNameFor(const std::string& path);

    void SetCallback(Callback callback, std::int32_t userValue);

    // Opens the log of `path` for appending; 1 on success (then writes "New Log File \n"),
    // 0 on failure (then "Cannot Create or Open Mekon Message Log file.\n" on standard output,
    // and OpenError() says why). A log name that is not a regular file (a named pipe, a
    // folder, a device) is refused without waiting on it; a link to a regular file is followed.
    int Open(const std::string& path);
    // Why the last Open failed, naming the file ("" after a successful one).
    const std::string& OpenError() const { return m_openError; }

    // A line that cannot be added to the file (a full disk) is counted once per opening as a
    // lost output (NoteOutputFailure, naming the log and the cause).
    void Write(const std::string& text);

    // While one lives, the lines written on its thread go nowhere: a check that reads a model
    // only to see whether it loads (its caller reports a refusal) leaves no lines in the log,
    // which would name a file the user never sees.
    class Quiet {
    public:
        Quiet();
        ~Quiet();
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;
    };

    const std::string& FileName() const { return m_fileName; }

    MessageLog() = default;
    ~MessageLog();
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

private:
    void Append(const std::string& text);   // to the open file; m_mutex held

    int m_fd = -1;   // the log file, opened for appending
    bool m_appendFailed = false;   // a line was lost since the file was opened
    std::string m_fileName, m_openError;
    std::int32_t m_userValue = 0;
    Callback m_callback = nullptr;
    bool m_keepLines = false;   // lines written before Open are kept for the file
    std::string m_keptLines;
    std::recursive_mutex m_mutex;   // recursive: a callback may itself write
};

#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

// The text of a model file, cut into white-space separated words for the block readers
// and the record readers. The file is read through a window of about a megabyte that slides
// along it (a longer line widens the window); words are blanks, tabs and line ends apart (a
// carriage return counts as white space, so Windows line ends read).
// Numbers are parsed in the classic C format whatever the process locale.
//
// Errors: the first failure is kept with the file name and the line number where it
// happened; once failed, every further read returns false, so no reader loop can run on.
class ModelFileInput {
public:
    // Opens the file for reading; false when it cannot be opened.
    bool OpenFile(const std::string& path);
    // Uses the given text as the file's content; `name` appears in messages.
    void OpenText(std::string text, std::string name);
    bool IsOpen() const { return m_open; }
    void Close();
    const std::string& FileName() const { return m_name; }

    // The next word; false (word emptied) at the end of the text or after a failure.
    bool NextWord(std::string& word);
    // True when only white space is left (or after a failure).
    bool AtEnd();
    // The rest of the line the last read stopped on, without its line end; the position
    // moves to the start of the following line. Any length is accepted. The view stays valid
    // until the next call on this input.
    std::string_view RestOfLine();
    // Line (from 1) of the last word or value read.
    int LineNumber() const { return m_lastLine; }

    // Stream values: white space (line ends included) is skipped first. A missing value or
    // one that does not parse fails the input with a message naming `what`.
    bool ReadInt(int& value, const char* what);
    bool ReadUInt(unsigned& value, const char* what);
    bool ReadDouble(double& value, const char* what);
    bool ReadWord(std::string& word, const char* what);
    // One non-blank character.
    bool ReadChar(char& c, const char* what);

    // Skips the rest of the current line and every following line that begins with a blank
    // or a tab (the continuation lines of a record).
    void SkipRecord();

    // Keeps the first failure: "<file>: line <n>: <message>".
    void Fail(const std::string& message) { FailAt(m_lastLine, message); }
    void FailAt(int line, const std::string& message);
    bool Failed() const { return m_failed; }
    const std::string& Error() const { return m_error; }

private:
    void SkipSpace();
    // Drops the text before `keep`, then appends the next piece of the file; `keep` (and the
    // position) move with the text. False at the end of the file or after a read error.
    bool More(std::size_t& keep);
    // The word at the position, whole, without moving past it.
    std::string_view PeekWord();
    // The number at the position into *d, or the integer into *i (INT_MIN..max); fails the input
    // at the end of the file or on a word that does not parse.
    bool Number(double* d, std::int64_t* i, std::int64_t max, const char* what);

    std::string m_name;
    std::ifstream m_file;
    bool m_fromFile = false;
    std::string m_text;     // the window: file text from some point on
    std::size_t m_pos = 0;  // position in the window
    int m_line = 1;        // line of m_pos
    int m_lastLine = 1;    // line of the last item read
    bool m_open = false;
    bool m_failed = false;
    std::string m_error;
};

// One line of a record, read word by word and number by number. Numbers are read as the
// longest number at the current position (as a C++ stream would), so "(12,34,56)" reads
// with ReadChar and ReadInt in turn. Failures go to the owning input with this line's number.
class LineScanner {
public:
    LineScanner(std::string_view line, ModelFileInput& owner, int lineNumber)
        : m_line(line), m_owner(owner), m_lineNumber(lineNumber) {}

    // The next word; false at the end of the line.
    bool NextWord(std::string_view& word);
    bool AtEnd();
    // The unread rest of the line.
    std::string_view Rest() const { return m_line.substr(m_pos); }

    // Required values: a missing or unparsable value fails the owning input.
    bool ReadInt(int& value, const char* what);
    bool ReadUInt(unsigned& value, const char* what);
    bool ReadDouble(double& value, const char* what);
    bool ReadChar(char& c, const char* what);
    bool ReadWord(std::string& word, const char* what);
    // A colour written "(red,green,blue)" (the Color keyword already read).
    bool ReadColor(int (&color)[3]);

    // Optional values: false without a failure at the end of the line; a word that is there
    // and does not parse still fails the owning input.
    bool OptInt(int& value, const char* what);
    bool OptDouble(double& value, const char* what);
    bool OptWord(std::string& word);
    // True when the next word of the line starts with a number (nothing is consumed).
    bool PeekNumber();

    bool Failed() const { return m_owner.Failed(); }
    void Fail(const std::string& message) { m_owner.FailAt(m_lineNumber, message); }

private:
    void SkipSpace();
    bool Number(double* d, std::int64_t* i, const char* what, bool required);
    // An integer in INT_MIN..max; a number beyond it fails the owning input.
    bool Integer(std::int64_t& v, std::int64_t max, const char* what, bool required);

    std::string_view m_line;
    std::size_t m_pos = 0;
    ModelFileInput& m_owner;
    int m_lineNumber;
};

// Number parsing shared by the two readers: the longest number at the start of `text`.
// Returns the count of characters used, 0 when there is no number (or it is out of range).
std::size_t ParseDoublePrefix(std::string_view text, double& value);
std::size_t ParseIntPrefix(std::string_view text, std::int64_t& value);

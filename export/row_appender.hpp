#pragma once
// Appends row lines to the CSV output file.
//
// The file is opened in append mode (created as an ordinary file when missing,
// never truncated) and without any exclusive lock, so other programs may read or
// write it meanwhile. Each row line goes out as a single unbuffered write, so a
// row is complete on disk before the next one is fetched, and a row that cannot
// be written whole (a full disk) is taken back out: the file never ends in half
// a row.

#include <string>
#include <string_view>

namespace kelvara::csv {

class RowAppender {
public:
    RowAppender() = default;
    ~RowAppender();
    RowAppender(const RowAppender&) = delete;
    RowAppender& operator=(const RowAppender&) = delete;
    RowAppender(RowAppender&& other) noexcept;
    RowAppender& operator=(RowAppender&& other) noexcept;

    // Opens `path` for appending; false when it cannot be opened for writing.
    // A path holding a NUL byte names no file and is refused. A FIFO without a
    // reader is refused too, instead of waiting for one.
    bool Open(const std::string& path);
    bool IsOpen() const { return m_fd >= 0; }

    // Writes one row line, each line feed becoming carriage return and line
    // feed. Returns false when the bytes did not all reach the file; the file is
    // then cut back to its length before this row. A FIFO whose reader has gone
    // fails this way too, instead of ending the program.
    bool Write(std::string_view rowLine);

    // Closes the file; false when the system reports that data did not reach it.
    bool Close();

private:
    void TakeBackPartialRow(std::size_t writtenOfRow);

    int m_fd = -1;
    bool m_isPipe = false; // a FIFO or socket, whose reader may go away
    std::string m_bytes; // the bytes of the row being written, storage kept between rows
};

} // namespace kelvara::csv

// The one way the programs and tools write and read files.
//
// Writing: the bytes go to a new temporary file created beside the target
// (".NAME.PID.N.tmp", never following a symlink), are flushed to disk and
// renamed over the target only when the target is missing or a regular file.
// A failure leaves the previous file as it was and no temporary behind.
//
// Reading: a file is opened without blocking and refused unless it is a
// regular file, so a FIFO, a device or a socket in place of a data file can
// never hang a program; whole-file reads are bounded by a size limit.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace safefile {

// ------------------------------------------------------------------ writing

// A file being written. open() creates the temporary; write() appends;
// commit() puts the finished file in place. Destroying an uncommitted
// writer drops the temporary.
class Writer {
public:
    Writer() = default;
    explicit Writer(const std::string& path) { open(path); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer() { discard(); }

    // False (with error() set) when the target is not a regular file or the
    // temporary cannot be created.
    bool open(const std::string& path);
    bool isOpen() const { return fd_ >= 0; }

    // Appends bytes; a failure is remembered and makes commit() fail.
    bool write(std::string_view bytes);
    bool write(const void* data, std::size_t size) {
        return write(std::string_view(static_cast<const char*>(data), size));
    }
    // Writes bytes at an offset already written (a header filled in later).
    bool writeAt(std::size_t offset, std::string_view bytes);

    // Flushes, renames the temporary over the target and closes. False when
    // anything failed; the temporary is gone then and the target untouched.
    bool commit();

    // Like commit(), but only when no file holds the name yet (an empty
    // regular file counts as none): two programs writing numbered files in
    // one folder never write over each other's. False with taken() when the
    // name is held; the temporary is dropped either way.
    bool commitNew();
    bool taken() const { return taken_; }

    // Renames the temporary into place at once and keeps the file open for
    // more writes, for logs that grow while the program runs.
    bool publish();

    // Drops an unfinished file.
    void discard();

    // The reason of the last failure, for messages ("Permission denied",
    // "not a regular file").
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

private:
    bool fail(const std::string& why);
    void forgetTemporary();

    std::string path_;
    std::string temporary_;
    std::string error_;
    int fd_ = -1;
    int slot_ = -1;
    bool failed_ = false;
    bool published_ = false;
    bool taken_ = false;
};

// The whole file in one go. On failure `error` (when given) holds the reason.
bool writeReplacing(const std::string& path, std::string_view bytes, std::string* error = nullptr);

// Whether a file name has the shape of a temporary (".NAME.PID.N.tmp"), with
// the writer's process id and the target's name NAME.
bool isTemporaryName(const std::string& fileName, long* pid = nullptr, std::string* target = nullptr);

// Removes the temporaries this process has open. Safe in a signal handler;
// also run at exit.
void removeOpenTemporaries();

// Removes the temporaries in `folder` left by processes that no longer run
// (a kill or a crash), of those targets only whose names match one of
// `targets` (shell patterns, case ignored: "SHOT*.BMP"). Only regular files
// of this user are removed: a folder is shared with other programs, and a
// name of that shape someone else made is theirs. Returns how many.
int removeStaleTemporaries(const std::string& folder, const std::vector<std::string>& targets);

// The names a program writes, as patterns, for its start-up clean-up of the
// folders it writes to (registered before the start; kept for the run).
void addTemporaryTargets(const std::vector<std::string>& patterns);
const std::vector<std::string>& temporaryTargets();

// ------------------------------------------------------------------ reading

enum class ReadError { None, CannotOpen, NotRegular, TooLarge, ReadFailed };

// Opens a regular file for reading (binary). Null when it cannot be opened
// or is not a regular file; `why` (when given) tells which.
std::FILE* openForReading(const std::string& path, ReadError* why = nullptr,
                          std::string* error = nullptr);

// Reads a whole regular file of at most `limit` bytes.
bool readFile(const std::string& path, std::size_t limit, std::string& bytes,
              ReadError* why = nullptr, std::string* error = nullptr);

// True when path names a regular file (symlinks followed).
bool isRegularFile(const std::string& path);

// ------------------------------------------------------------------ signals

// SIGINT and SIGTERM. With `deferred` the first one only sets a flag that
// the program's waits check (stopRequested) and a second one ends the
// program at once; without it every one ends the program at once. Either
// way the open temporaries are removed before the program ends.
void installStopSignals(bool deferred);
// True once after a deferred stop signal arrived.
bool stopRequested();
// True once a stop signal has arrived, handed out or not: tells a quit
// request made by a signal from one made by the window's close button.
bool stopSignalArrived();

}  // namespace safefile

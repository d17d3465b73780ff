// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cerrno>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace runeshift {

// What went wrong, in terms a shell can turn into its own message.
enum class ErrorKind {
    OpenFailed,    // missing, a folder, no access
    ReadFailed,    // an I/O error after opening
    WriteFailed,   // creating, writing, syncing or renaming an output
    DanglingLink,  // an output named through a symbolic link to nothing
    NotRegular,    // a file of the program's own that is a FIFO, a device or a socket
    TooLarge,      // beyond what the caller or the text type allows
    LineTooLong,   // a line longer than memory holds; `number` is the line's number, from 1
    OutOfMemory,   // the memory for the result could not be had
    SameFile,      // an output that names an input or another output
    NoTable,       // no table makes the text read as any language the finder knows
    Usage,         // arguments that ask for nothing the program can do
};

// The program's one error type: what failed, on which file, and the
// system's errno where there was one (0 otherwise). The core composes no
// message; a shell that has more to say than the kind's own words (which of
// its options clash, why the finder refused) says it in `reason`.
struct Error {
    Error() = default;
    Error(ErrorKind kind_, std::string path_ = {}, int number_ = 0, std::string reason_ = {})
        : kind(kind_), path(std::move(path_)), number(number_), reason(std::move(reason_)) {}

    ErrorKind kind = ErrorKind::OpenFailed;
    std::string path;
    int number = 0;
    std::string reason;
};

// A value or the Error that prevented it. Nothing in the core throws; a
// caller looks at the result and decides how to tell the user.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    [[nodiscard]] bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    [[nodiscard]] T& value() & { return std::get<0>(state_); }
    [[nodiscard]] const T& value() const& { return std::get<0>(state_); }
    [[nodiscard]] T&& value() && { return std::get<0>(std::move(state_)); }
    [[nodiscard]] const Error& error() const { return std::get<1>(state_); }

private:
    std::variant<T, Error> state_;
};

// Success without a value.
struct Done {};
using Status = Result<Done>;

[[nodiscard]] inline Status Ok() { return Done{}; }

// Runs `work`, which gives a Result or a Status, with a failed allocation
// turned into OutOfMemory on `path`: the shells call it where a whole file or
// a whole run begins, so that nothing above those few places sees an
// exception.
template <class Work>
[[nodiscard]] auto CatchingOutOfMemory(const std::string& path, Work&& work) -> decltype(work()) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return Error{ErrorKind::OutOfMemory, path, ENOMEM};
    }
}

// A file name or an argument as it may appear in a one-line message: control
// bytes are shown as \xHH, so that a name holding a line break cannot split
// the message or forge a line of its own.
[[nodiscard]] inline std::string EscapeControls(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escape[8] = {};
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace runeshift

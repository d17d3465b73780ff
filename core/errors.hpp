// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace runeshift {

// What went wrong, in terms a shell can turn into its own message.
enum class ErrorKind {
    OpenFailed,    // missing, a folder, no access
    ReadFailed,    // an I/O error after opening
    WriteFailed,   // creating, writing, syncing or renaming an output
    DanglingLink,  // an output named through a symbolic link to nothing
    TooLarge,      // beyond what the caller or the text type allows
    OutOfMemory,   // the memory for the result could not be had
};

// The one error type of the core: what failed, on which file, and the
// system's errno where there was one (0 otherwise).
struct Error {
    ErrorKind kind = ErrorKind::OpenFailed;
    std::string path;
    int number = 0;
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

}  // namespace runeshift

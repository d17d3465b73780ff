// SPDX-License-Identifier: GPL-3.0-or-later
// ParseArguments' answer flattened into one value, so that a table of cases
// can compare actions and messages alike: a Usage error becomes the action
// UsageError with its one-line message.
#pragma once

#include <string>
#include <vector>

#include "decode_options.hpp"

namespace runeshift::cli::testing {

struct ParseOutcome {
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::Run;
    DecodeOptions options;
    std::string error;
};

[[nodiscard]] inline ParseOutcome Parse(const std::vector<std::string>& args) {
    Result<ParsedArguments> parsed = ParseArguments(args);
    ParseOutcome outcome;
    if (!parsed) {
        outcome.action = ParseOutcome::Action::UsageError;
        outcome.error = parsed.error().reason;
        return outcome;
    }
    switch (parsed.value().action) {
        case ParsedArguments::Action::Run:
            outcome.action = ParseOutcome::Action::Run;
            break;
        case ParsedArguments::Action::Help:
            outcome.action = ParseOutcome::Action::Help;
            break;
        case ParsedArguments::Action::Version:
            outcome.action = ParseOutcome::Action::Version;
            break;
    }
    outcome.options = std::move(parsed.value().options);
    return outcome;
}

}  // namespace runeshift::cli::testing

// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <string>
#include <vector>

#include "decode_run.hpp"

// Hands the arguments after the program's name to RunMain, with messages prefixed and sent to
// standard error, and standard output closed at the end so that late write errors show.
int main(int argc, char** argv) {
    runeshift::cli::RunSettings settings;
    settings.closeOutput = true;
    settings.progressFd = 2;
    settings.reportError = [](const std::string& message) {
        std::fprintf(stderr, "%s: %s\n", runeshift::cli::kProgramName.data(), message.c_str());
    };
    return runeshift::cli::RunMain(std::vector<std::string>(argv + 1, argv + argc), settings);
}

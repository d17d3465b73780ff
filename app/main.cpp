// SPDX-License-Identifier: GPL-3.0-or-later
#include "program.hpp"

// Hands the command line to RunProgram, whose result becomes the exit status.
int main(int argc, char** argv) { return runeshift::RunProgram(argc, argv); }

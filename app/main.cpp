#include "program.hpp"

int main(int argc, char** argv) { return runeshift::RunProgram(argc, argv); }

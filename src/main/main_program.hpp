#pragma once

namespace quorvel::cli {

// The whole program: parse, run, report; returns the exit status.
int main_program(int argc, char** argv);

}  // namespace quorvel::cli

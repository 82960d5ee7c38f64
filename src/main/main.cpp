/*
 * Hands the process's arguments to main_program and returns its exit status.
 */
#include "main/main_program.hpp"

int main(int argc, char** argv) {
  return quorvel::cli::main_program(argc, argv);
}

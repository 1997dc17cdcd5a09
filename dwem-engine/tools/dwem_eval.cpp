// The engine driver for tests, benchmarks and comparisons (not part of the
// program): `dwem-eval MODE` reads one case per line on standard input and
// writes one line per case.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "modes.h"
#include "py/regex/regex.h"
#include "pysym/install.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  dwem::install_symbolic_runtime();
  if (argc >= 2 && std::strcmp(argv[1], "py") == 0) {
    // Under an instruction counter (callgrind runs fifty times slower) the
    // regular expressions' clock would refuse what the program answers.
    if (argc == 4 && std::strcmp(argv[2], "--clock-scale") == 0) dwem::re_set_clock_scale(std::strtod(argv[3], nullptr));
    // The tests' factor on top (see regex.h), so that the driver's lines
    // near the ceiling are checked as the test programs' are.
    if (const char* factor = std::getenv("DWEM_REGEX_CLOCK_SCALE"); factor != nullptr && *factor != '\0')
      dwem::re_set_clock_factor(std::strtod(factor, nullptr));
    return dwem::tools::run_py_mode(std::cin, std::cout, std::cerr);
  }
  if (argc >= 2 && std::strcmp(argv[1], "solve") == 0) {
    return dwem::tools::run_solve_mode(std::vector<std::string>(argv + 2, argv + argc), std::cin, std::cout, std::cerr);
  }
  if (argc >= 2 && std::strcmp(argv[1], "figures") == 0) {
    return dwem::tools::run_figures_mode(std::vector<std::string>(argv + 2, argv + argc), std::cin, std::cout, std::cerr);
  }
  if (argc >= 2 && std::strcmp(argv[1], "ask") == 0) {
    return dwem::tools::run_ask_mode(std::vector<std::string>(argv + 2, argv + argc), std::cin, std::cout, std::cerr);
  }
  std::fprintf(stderr,
               "usage: dwem-eval py [--clock-scale N] < cases\n"
               "       dwem-eval solve [--pack FILE] < requests\n"
               "       dwem-eval figures [--pack FILE] [--still-clock] < requests\n"
               "       dwem-eval ask [--pack FILE] < questions\n"
               "  py: runtime operations on Python literals, one per line (repr V, str V, format V SPEC,\n"
               "      op V1 OP V2, neg/abs/int/float/len/sum V, min/max V1 V2, math NAME V...,\n"
               "      fraction V, re.search P T, re.sub P R T, re.split P T, json V,\n"
               "      sym NAME V... for a function of the symbolic module, method V NAME V...;\n"
               "      values also Symbol('x'), pi and E, and operations nested in values:\n"
               "      S('text') (the symbolic module's S), F('name', V...) (its function name),\n"
               "      M(V, 'name', V...) (a method), O(V1, 'op', V2) for + - * / ** and O(V, 'neg', None),\n"
               "      D(K, V, ...) (a dict); an error inside any of them answers the whole line\n"
               "      as 'error KIND: message')\n"
               "  solve: one request {\"key\", \"inputs\", \"target\"} per line, answered with its \"answer\" object,\n"
               "      on the physiology model, or on the model data pack given with --pack\n"
               "  figures: one request per line, as for solve, answered with its figure list JSON on one line;\n"
               "      with --still-clock the builds' 250 ms stop never trips, so a list does not depend on\n"
               "      how busy the machine is\n"
               "  ask: one question per line, answered with its answer object on one line, on the same models\n"
               "  In every mode a line that runs out of memory is answered 'error MemoryError: ', and a line\n"
               "  longer than 134217728 bytes (128 MiB, the runtime's size bound) before its newline is\n"
               "  answered 'error Overflow: ' without being held; either way the next line is read. A failure\n"
               "  to read the input ends the driver with a message and status 1.\n");
  return 2;
}

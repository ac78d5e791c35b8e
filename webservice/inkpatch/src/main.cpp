// The `inkpatch` program: one command per run, one "OK ..." line on success,
// "ERR <message>" on standard error and status 1 on failure.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "orvanta/inkpatch/inkpatch.hpp"

int main(int argc, char** argv) {
  // The settings are read before the arguments are looked at; settings that
  // do not read end the run without an ERR line.
  try {
    (void)orvanta::inkpatch::settings();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "inkpatch: %s\n", e.what());
    return 1;
  }
  try {
    return orvanta::inkpatch::main(std::vector<std::string>(argv, argv + argc));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ERR %s\n", e.what());
    return 1;
  }
}

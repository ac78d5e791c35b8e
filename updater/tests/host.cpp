// A program standing in for the desktop program and the worker in the
// activation tests: it activates a staged engine, then obtains every engine
// module through the module table and prints what it got and which engine
// library files the process has mapped. Its second argument: "twice" activates
// twice, "abi" expects version 1 of every engine table.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "orvanta/layout/library_loader.hpp"
#include "orvanta/updater/updater.hpp"

namespace {

struct TraceApi {
  int abi_version;
  const char* name;
  int build;
};

void trace(const std::string& line) {
  if (const char* path = std::getenv("ORVANTA_TEST_TRACE")) {
    std::ofstream out(path, std::ios::app);
    out << line << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  namespace u = orvanta::updater;
  if (const char* key = std::getenv("ORVANTA_TEST_PUBKEY")) u::set_update_source({"https://127.0.0.1/", key});
  u::set_engine_dir(argv[1]);
  trace("start");
  // "abi": a program built for version 1 of every engine table.
  const bool abi = argc > 2 && std::string(argv[2]) == "abi";
  u::EngineAbi expected;
  if (abi)
    for (const char* mod : u::IP_MODULES) expected[mod] = 1;
  const int build = abi ? u::activate_pending(expected) : u::activate_pending();
  trace("activated " + std::to_string(build));
  if (argc > 2 && std::string(argv[2]) == "twice") trace("again " + std::to_string(u::activate_pending()));
  std::printf("active %d\n", u::active_build());
  for (const char* mod : u::IP_MODULES) {
    const auto& api = u::engine_api<TraceApi>(mod);
    std::printf("module %s %d\n", api.name, api.build);
  }
  // What an engine library reaching another one at run time gets.
  std::printf("module_api pagemind %d\n", orvanta::module_api<TraceApi>("pagemind").build);
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const auto slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string path = line.substr(slash);
    if (path.find("updtest-") != std::string::npos || path.find("/builtin/") != std::string::npos)
      std::printf("map %s\n", path.c_str());
  }
  return 0;
}

// A stand-in engine library for the activation tests. Its initialisation
// (the orvanta_<name>_api call) appends one line to the file that
// ORVANTA_TEST_TRACE names: its name, its build and the builds of the
// libraries it is bound to.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#define UPD_CAT3(a, b, c) a##b##c
#define UPD_XCAT3(a, b, c) UPD_CAT3(a, b, c)
#define UPD_STR2(x) #x
#define UPD_STR(x) UPD_STR2(x)
#define BUILD_FN(n) UPD_XCAT3(updtest_, n, _build)
#define API_FN(n) UPD_XCAT3(orvanta_, n, _api)

#ifndef MODULE_ABI
#define MODULE_ABI 1
#endif

// Like every engine table, it begins with its version.
struct TraceApi {
  int abi_version;
  const char* name;
  int build;
};

extern "C" __attribute__((visibility("default"))) int BUILD_FN(MODULE_NAME)() { return MODULE_BUILD; }

#define DECLARE_DEP(d) extern "C" int BUILD_FN(d)();
#define DESCRIBE_DEP(d) line += std::string(" ") + UPD_STR(d) + "=" + std::to_string(BUILD_FN(d)());
#ifdef DEP_A
DECLARE_DEP(DEP_A)
#endif
#ifdef DEP_B
DECLARE_DEP(DEP_B)
#endif
#ifdef DEP_C
DECLARE_DEP(DEP_C)
#endif
#ifdef DEP_D
DECLARE_DEP(DEP_D)
#endif
#ifdef DEP_E
DECLARE_DEP(DEP_E)
#endif

extern "C" __attribute__((visibility("default"))) const TraceApi* API_FN(MODULE_NAME)() {
  static const TraceApi api{MODULE_ABI, UPD_STR(MODULE_NAME), MODULE_BUILD};
  std::string line = std::string(UPD_STR(MODULE_NAME)) + " " + std::to_string(MODULE_BUILD);
#ifdef DEP_A
  DESCRIBE_DEP(DEP_A)
#endif
#ifdef DEP_B
  DESCRIBE_DEP(DEP_B)
#endif
#ifdef DEP_C
  DESCRIBE_DEP(DEP_C)
#endif
#ifdef DEP_D
  DESCRIBE_DEP(DEP_D)
#endif
#ifdef DEP_E
  DESCRIBE_DEP(DEP_E)
#endif
#ifdef FAIL_INIT
  line += " failed";
#endif
  if (const char* trace = std::getenv("ORVANTA_TEST_TRACE")) {
    if (FILE* f = std::fopen(trace, "a")) {
      std::fprintf(f, "%s\n", line.c_str());
      std::fclose(f);
    }
  }
#ifdef CRASH_INIT
  std::abort();
#endif
#ifdef HANG_INIT
  // Stands still in its initialisation until the process is ended.
  for (;;) pause();
#endif
#ifdef FAIL_INIT
  return nullptr;
#else
  return &api;
#endif
}

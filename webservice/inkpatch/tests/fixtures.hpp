// Fixtures of inkpatch's tests: the shared pages and documents, and running
// the built program as a child process.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "detail.hpp"
#include "inkpatch_fixtures.hpp"

namespace fixtures {

namespace fs = std::filesystem;
using namespace orvanta::inkpatch;

struct RunResult {
  int status = -1;
  std::string out, err;
};

inline std::string slurp_fd(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
  return s;
}

// Runs argv as a child (no shell); the extra environment is added to ours.
inline RunResult run(const std::vector<std::string>& argv,
               const std::vector<std::pair<std::string, std::string>>& env = {}) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]), close(err[0]), close(out[1]), close(err[1]);
    std::vector<char*> a;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    execv(a[0], a.data());
    _exit(127);
  }
  close(out[1]), close(err[1]);
  RunResult r;
  // Standard error is small; read standard output first, then the rest.
  r.out = slurp_fd(out[0]);
  r.err = slurp_fd(err[0]);
  close(out[0]), close(err[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

inline RunResult inkpatch(std::vector<std::string> args,
                    const std::vector<std::pair<std::string, std::string>>& env = {}) {
  args.insert(args.begin(), INKPATCH_PROGRAM);
  return run(args, env);
}

}  // namespace fixtures

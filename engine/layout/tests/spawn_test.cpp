// Children started without copying the parent: the argument vector arrives
// untouched, the environment is exactly the one given, descriptors and folder
// are set, failures to start are errors, and the child dies with the thread
// that started it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "orvanta/layout/spawn.hpp"

namespace fs = std::filesystem;
using orvanta::environment_with;
using orvanta::spawn_child;
using orvanta::SpawnError;
using orvanta::SpawnSpec;

namespace {

struct Output {
  int exit_status = -1;
  std::string text;
};

// Runs the spec with standard output into a pipe; waits for the child.
Output run(SpawnSpec spec) {
  int fds[2];
  EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
  spec.stdout_fd = fds[1];
  const pid_t pid = spawn_child(spec);
  close(fds[1]);
  Output out;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.text.append(buf, size_t(n));
  close(fds[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  out.exit_status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return out;
}

SpawnSpec shell(const std::string& script) {
  SpawnSpec s;
  s.program = "/bin/sh";
  s.argv = {"sh", "-c", script, "sh"};
  s.env = environment_with({});
  return s;
}

}  // namespace

TEST(Spawn, ArgumentsEnvironmentFolderAndDescriptors) {
  SpawnSpec s = shell("printf '%s|' \"$@\"; printf '%s|%s|' \"$ORVANTA_SPAWN_A\" \"$ORVANTA_SPAWN_B\"; pwd");
  s.argv.insert(s.argv.end(), {"a b", "$(id)", "x;rm -rf /", "*", ""});
  setenv("ORVANTA_SPAWN_A", "parent", 1);
  setenv("ORVANTA_SPAWN_B", "parent", 1);
  s.env = environment_with({"ORVANTA_SPAWN_B=given"});
  s.cwd = fs::temp_directory_path().string();
  const Output out = run(s);
  unsetenv("ORVANTA_SPAWN_A");
  unsetenv("ORVANTA_SPAWN_B");
  EXPECT_EQ(out.exit_status, 0);
  EXPECT_EQ(out.text, "a b|$(id)|x;rm -rf /|*||parent|given|" + fs::canonical(s.cwd).string() + "\n");

  // The environment is the one given, nothing more.
  SpawnSpec bare = shell("printf '%s' \"${HOME-unset}\"");
  bare.env = {"ORVANTA_ONLY=1"};
  EXPECT_EQ(run(bare).text, "unset");
}

TEST(Spawn, FailuresToStartAreErrorsWithTheirCause) {
  SpawnSpec missing = shell("true");
  missing.program = "/nonexistent/tool";
  try {
    spawn_child(missing);
    ADD_FAILURE() << "started a missing program";
  } catch (const SpawnError& e) {
    EXPECT_EQ(e.error(), ENOENT);
  }
  SpawnSpec folder = shell("true");
  folder.cwd = "/nonexistent/folder";
  try {
    spawn_child(folder);
    ADD_FAILURE() << "started in a missing folder";
  } catch (const SpawnError& e) {
    EXPECT_EQ(e.error(), ENOENT);
  }
  // Nothing is left behind to reap.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

TEST(Spawn, OwnGroupAndDeathWithTheStartingThread) {
  SpawnSpec s;
  s.program = "/bin/sleep";
  s.argv = {"sleep", "120"};
  s.env = environment_with({});
  s.own_process_group = true;
  pid_t pid = -1;
  // The starting thread ends at once; the kernel then ends its child.
  std::thread([&] { pid = spawn_child(s); }).join();
  ASSERT_GT(pid, 0);
  EXPECT_EQ(getpgid(pid), pid);
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);  // no time limit: the kill is not a race
  ASSERT_TRUE(WIFSIGNALED(st));
  EXPECT_EQ(WTERMSIG(st), SIGKILL);
}

TEST(Spawn, SignalsIgnoredByTheParentReachTheChildAsUsual) {
  // A broken pipe ends an ordinary program even when the parent ignores it.
  struct sigaction old{};
  struct sigaction ign{};
  ign.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ign, &old);
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  close(fds[0]);
  SpawnSpec s = shell("i=0; while [ $i -lt 100000 ]; do echo x; i=$((i+1)); done; exit 7");
  s.stdout_fd = fds[1];
  const pid_t pid = spawn_child(s);
  close(fds[1]);
  int st = 0;
  waitpid(pid, &st, 0);
  sigaction(SIGPIPE, &old, nullptr);
  ASSERT_TRUE(WIFSIGNALED(st));
  EXPECT_EQ(WTERMSIG(st), SIGPIPE);
}

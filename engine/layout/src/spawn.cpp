#include "orvanta/layout/spawn.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

extern char** environ;

namespace orvanta {

namespace {

// What the child reads: prepared in full before it starts, since it shares
// the parent's memory and may only make system calls.
struct ChildPlan {
  const char* program;
  char* const* argv;
  char* const* envp;
  const char* cwd;  // null: unchanged
  int fds[3];
  bool die_with_parent;
  bool own_group;
  int nice;
  pid_t parent;
  sigset_t mask;        // the parent's signal mask, restored just before exec
  volatile int error;   // written by the child when it fails before exec
};

constexpr size_t CHILD_STACK = 128 * 1024;

// Runs in the child on its own small stack, in the parent's memory, while the
// parent thread waits (CLONE_VFORK) until exec or exit.
__attribute__((no_sanitize("address", "thread"))) int child_main(void* arg) {
  auto* p = static_cast<ChildPlan*>(arg);
  // The child has its own copy of the handler table. A handler of the parent
  // must never run here (it would work on the parent's memory), and the child
  // program should see SIGPIPE as a normal program does; ignored signals stay
  // ignored through exec, as with fork.
  for (int sig = 1; sig < _NSIG; ++sig) {
    struct sigaction sa;
    if (sigaction(sig, nullptr, &sa) != 0) continue;
    if (sa.sa_handler == SIG_DFL) continue;
    if (sa.sa_handler == SIG_IGN && sig != SIGPIPE) continue;
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigaction(sig, &dfl, nullptr);
  }
  if (p->die_with_parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have ended before the line above took effect.
    if (getppid() != p->parent) {
      p->error = ESRCH;
      _exit(127);
    }
  }
  if (p->own_group) setpgid(0, 0);
  if (p->nice > 0) setpriority(PRIO_PROCESS, 0, p->nice);
  for (int target = 0; target < 3; ++target) {
    const int fd = p->fds[target];
    if (fd < 0) continue;
    // dup2 onto itself would keep the close-on-exec flag.
    const int rc = fd == target ? fcntl(fd, F_SETFD, 0) : dup2(fd, target);
    if (rc < 0) {
      p->error = errno;
      _exit(127);
    }
  }
  if (p->cwd && chdir(p->cwd) != 0) {
    p->error = errno;
    _exit(127);
  }
  sigprocmask(SIG_SETMASK, &p->mask, nullptr);
  execve(p->program, p->argv, p->envp);
  p->error = errno;
  _exit(127);
}

}  // namespace

pid_t spawn_child(const SpawnSpec& spec) {
  if (spec.program.empty() || spec.argv.empty()) throw SpawnError("spawn_child: no program", EINVAL);
  std::vector<char*> argv;
  argv.reserve(spec.argv.size() + 1);
  for (const auto& a : spec.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  envp.reserve(spec.env.size() + 1);
  for (const auto& e : spec.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  ChildPlan plan{};
  plan.program = spec.program.c_str();
  plan.argv = argv.data();
  plan.envp = envp.data();
  plan.cwd = spec.cwd.empty() ? nullptr : spec.cwd.c_str();
  plan.fds[0] = spec.stdin_fd, plan.fds[1] = spec.stdout_fd, plan.fds[2] = spec.stderr_fd;
  plan.die_with_parent = spec.die_with_parent;
  plan.own_group = spec.own_process_group;
  plan.nice = spec.nice;
  plan.parent = getpid();
  plan.error = 0;

  void* stack = mmap(nullptr, CHILD_STACK, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) throw SpawnError(std::string("mmap: ") + std::strerror(errno), errno);

  // No signal handler may run in the child before it has reset them.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &plan.mask);
  const pid_t pid = clone(child_main, static_cast<char*>(stack) + CHILD_STACK, CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
  const int clone_errno = errno;
  pthread_sigmask(SIG_SETMASK, &plan.mask, nullptr);
  munmap(stack, CHILD_STACK);

  if (pid < 0) throw SpawnError(std::string("clone: ") + std::strerror(clone_errno), clone_errno);
  if (const int e = plan.error; e != 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    throw SpawnError(std::strerror(e), e);
  }
  return pid;
}

std::vector<std::string> environment_with(const std::vector<std::string>& overrides) {
  auto name_of = [](std::string_view kv) { return kv.substr(0, kv.find('=')); };
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view kv(*e);
    bool replaced = false;
    for (const auto& o : overrides) replaced |= name_of(o) == name_of(kv);
    if (!replaced) env.emplace_back(kv);
  }
  env.insert(env.end(), overrides.begin(), overrides.end());
  return env;
}

}  // namespace orvanta

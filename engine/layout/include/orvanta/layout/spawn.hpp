// Starting a child program without copying the parent's address space.
//
// A recognition worker holds hundreds of megabytes and several threads; a
// fork() would copy its page tables for every Tesseract run only to throw
// them away at exec. The child here shares the parent's memory (the way
// posix_spawn starts children) until it has executed the program, and still
// gets what posix_spawn cannot give: it dies with the thread that started it,
// may lead its own process group, start in a folder and run at a lower
// priority.
#pragma once

#include <sys/types.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace orvanta {

struct SpawnSpec {
  std::string program;             // the file to execute (a path; no PATH search)
  std::vector<std::string> argv;   // argv[0] included
  std::vector<std::string> env;    // "NAME=value" entries: the child's whole environment
  std::string cwd;                 // empty: the parent's working folder
  // Descriptors that become the child's standard input, output and error;
  // -1 leaves that one as the parent has it.
  int stdin_fd = -1;
  int stdout_fd = -1;
  int stderr_fd = -1;
  bool die_with_parent = true;     // SIGKILL when the starting thread ends
  bool own_process_group = false;  // the child leads a new process group
  int nice = 0;                    // added to the child's priority (0: unchanged)
};

// The program could not be started; `error` is the errno of the failure
// (exec, chdir, or the start itself).
class SpawnError : public std::runtime_error {
 public:
  SpawnError(const std::string& what, int error) : std::runtime_error(what), error_(error) {}
  int error() const noexcept { return error_; }

 private:
  int error_;
};

// Starts the child and returns its process id once it has executed the
// program. Throws SpawnError when it could not (nothing is left running then).
// Every other descriptor of the parent should carry FD_CLOEXEC.
pid_t spawn_child(const SpawnSpec& spec);

// The process's environment as "NAME=value" entries, with `overrides`
// replacing (or adding) the variables they name.
std::vector<std::string> environment_with(const std::vector<std::string>& overrides);

}  // namespace orvanta

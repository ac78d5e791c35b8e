// The job object around a worker process. On Windows it is a kernel Job
// Object; here the worker leads its own process group, which plays the same
// part: the worker and every process it starts are ended together, and the
// group's memory is what the supervisor watches against the cap.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace orvanta::job {

class JobObject {
 public:
  explicit JobObject(long long mem_limit_bytes = 0, int cpu_rate_pct = 0, bool kill_on_close = true);
  ~JobObject();
  JobObject(const JobObject&) = delete;
  JobObject& operator=(const JobObject&) = delete;

  // Adopts a started process that leads its own process group.
  bool assign(pid_t pid);
  // Ends every process of the group at once.
  bool terminate(int code = 1);
  double cpu_seconds() const;
  long long peak_memory() const;
  // Memory of all processes of the group now, pages shared between them
  // counted once (the sum of their proportional set sizes); also raises the
  // peak.
  long long group_memory();
  void close();

  bool ok = false;
  long long mem_limit = 0;
  int cpu_rate_pct = 0;
  std::vector<std::string> errors;

 private:
  pid_t pgid_ = 0;
  bool kill_on_close_ = true;
  long long peak_ = 0;
  double cpu_ = 0.0;
};

// Resident bytes of one process (from /proc); 0 on any failure.
long long process_working_set(pid_t pid);

}  // namespace orvanta::job

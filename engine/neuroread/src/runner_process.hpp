// A long-lived child process that answers framed requests on its standard
// input with framed replies on its standard output.
//
// A frame is a 4-byte little-endian length, that many bytes of JSON header,
// then header["bytes"] bytes of raw payload.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvanta::neuroread::detail {

struct Frame {
  nlohmann::json header;
  std::vector<char> payload;
};

class RunnerProcess {
 public:
  // argv[0] is a program path. The child starts from this argument vector
  // (never a shell), dies with the process, and must send one frame with
  // "ok": true when it is ready, within start_timeout.
  RunnerProcess(std::vector<std::string> argv, std::chrono::milliseconds start_timeout,
                std::chrono::milliseconds call_timeout);
  ~RunnerProcess();
  RunnerProcess(const RunnerProcess&) = delete;
  RunnerProcess& operator=(const RunnerProcess&) = delete;

  // Starts the child now (when it is not running) and waits for its ready
  // frame. Throws NeuroreadError with the child's own message on failure.
  void ensure_started();

  // One request and its reply, serialised with every other call. A child that
  // has died since the last call is started again first. When the child dies,
  // stops answering within the call timeout or breaks the framing, it is
  // killed and the call throws NeuroreadError; the next call starts a new one.
  Frame call(const nlohmann::json& header, const void* payload, size_t bytes);

  // The child's process id, or -1 when none runs.
  pid_t pid() const;

 private:
  void start_locked();
  void stop_locked();
  bool alive_locked();
  Frame read_reply_locked(const char* out, size_t out_len, std::chrono::milliseconds timeout,
                          const char* what);
  [[noreturn]] void fail_locked(const std::string& message);

  std::vector<std::string> argv_;
  std::chrono::milliseconds start_timeout_;
  std::chrono::milliseconds call_timeout_;
  mutable std::mutex mu_;
  pid_t pid_ = -1;
  int in_ = -1;   // child's standard input (write end)
  int out_ = -1;  // child's standard output (read end)
  int err_ = -1;  // child's standard error (read end)
  std::string err_tail_;
};

}  // namespace orvanta::neuroread::detail

// The neural text pipeline: one runner process with the detector, the
// orientation classifier and the recogniser loaded, and the recogniser's
// character list.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace orvanta::neuroread::detail {

class RunnerProcess;

struct Tensor {
  std::vector<int64_t> dims;
  std::vector<float> data;
};

// Time a runner gets to load its models, and to answer one request.
inline constexpr std::chrono::milliseconds RUNNER_START_TIMEOUT{120000};
inline constexpr std::chrono::milliseconds RUNNER_CALL_TIMEOUT{120000};

struct EngineOptions {
  std::filesystem::path node;       // the Node.js program
  std::filesystem::path runner;     // runner.js, with onnxruntime-node reachable from it
  std::filesystem::path det_model;  // text-line detector
  std::filesystem::path cls_model;  // line orientation classifier
  std::filesystem::path rec_model;  // line recogniser
  std::filesystem::path rec_keys;   // its character list, one per line
  int threads = 0;                  // > 0: ONNX Runtime intra- and inter-op threads
  std::chrono::milliseconds start_timeout = RUNNER_START_TIMEOUT;
  std::chrono::milliseconds call_timeout = RUNNER_CALL_TIMEOUT;
};

class Engine {
 public:
  // Reads the character list and starts the runner with the models loaded;
  // throws NeuroreadError when any of it fails.
  explicit Engine(EngineOptions options);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Runs the model ("det", "cls" or "rec") on one float32 tensor. Safe from
  // any thread: requests to the runner are serialised.
  Tensor run(const std::string& model, const Tensor& input);

  // Blank first ("" for the CTC blank), the listed characters, space last.
  const std::vector<std::string>& keys() const { return keys_; }
  bool use_cls() const { return true; }
  double min_text_score() const;
  pid_t runner_pid() const;

 private:
  EngineOptions options_;
  std::vector<std::string> keys_;
  std::unique_ptr<RunnerProcess> runner_;
};

// The recogniser's character list as the decoder indexes it.
std::vector<std::string> read_keys(const std::filesystem::path& path);

}  // namespace orvanta::neuroread::detail

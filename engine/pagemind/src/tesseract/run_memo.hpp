// One page's memo of Tesseract runs: a run whose picture and arguments equal
// one already made for the page is answered from the first run's output
// instead of starting the program again. A full-page pass costs seconds, and
// the page's steps may ask for the same reading more than once.
//
// The memo is made per page and reached by the threads working for that page
// through a scope (`RunMemoScope`); runs outside any scope are never shared.
#pragma once

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

namespace orvanta::pagemind {

class RunMemo {
 public:
  // The output of `run` for the run known by `key` (`run_key` of its picture
  // and arguments, or those of several pictures read in one run): made once,
  // and handed to every later (or concurrent) caller with an equal key. A
  // failed run is not kept: its callers get its error, a later caller runs
  // again.
  std::string get(const std::string& key, const std::function<std::string()>& run);

  // Runs started, and runs answered from the memo (for tests and benchmarks).
  int runs() const;
  int hits() const;

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::shared_future<std::string>> done_;
  int runs_ = 0;
  int hits_ = 0;
};

// Makes `memo` the current thread's memo until the scope ends (the previous
// one, if any, comes back then).
class RunMemoScope {
 public:
  explicit RunMemoScope(std::shared_ptr<RunMemo> memo);
  ~RunMemoScope();
  RunMemoScope(const RunMemoScope&) = delete;
  RunMemoScope& operator=(const RunMemoScope&) = delete;

 private:
  std::shared_ptr<RunMemo> previous_;
};

// The current thread's memo, or null.
std::shared_ptr<RunMemo> current_run_memo();

// The key of a picture and its arguments: size, type, a digest of every pixel
// and the arguments in order.
std::string run_key(const cv::Mat& image, const std::vector<std::string>& args);

}  // namespace orvanta::pagemind

#include "orvanta/job/image_threads.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

#include <opencv2/core/parallel/backend/parallel_for.tbb.hpp>
#include <opencv2/core/utility.hpp>

namespace orvanta::job {
namespace {

using Clock = std::chrono::steady_clock;

// Waking the pool costs CPU far beyond the wake-ups: every woken worker spins
// and yields before it sleeps again, some milliseconds of CPU a region on an
// idle machine. Only a region whose rest would take longer than that on one
// thread is shared; a shorter one is finished where it started.
constexpr std::chrono::microseconds kWorthWaking{5000};

// OpenCV's own TBB pool, entered only by regions long enough to share.
class CallerFirst final : public cv::parallel::ParallelForAPI {
 public:
  void parallel_for(int tasks, FN_parallel_for_body_cb_t body, void* data) override {
    const auto start = Clock::now();
    int done = 0;
    while (done < tasks) {
      body(done, done + 1, data);
      ++done;
      if (done < tasks && (Clock::now() - start) * (tasks - done) / done >= kWorthWaking) break;
    }
    if (done == tasks) return;
    Rest rest{body, data, done};
    pool_.parallel_for(tasks - done, &Rest::run, &rest);
  }
  int getThreadNum() const override { return pool_.getThreadNum(); }
  int getNumThreads() const override { return pool_.getNumThreads(); }
  int setNumThreads(int n) override { return pool_.setNumThreads(n); }
  const char* getName() const override { return "tbb, caller first"; }

 private:
  // The stripes the calling thread left, renumbered from zero for the pool.
  struct Rest {
    FN_parallel_for_body_cb_t body;
    void* data;
    int first;
    static void CV_API_CALL run(int start, int end, void* p) {
      const auto* r = static_cast<const Rest*>(p);
      r->body(start + r->first, end + r->first, r->data);
    }
  };
  cv::parallel::tbb::ParallelForBackend pool_;
};

}  // namespace

void install_image_threads(int threads) {
  // OpenCV asks for its backend to be replaced once, before its pool is used.
  static std::once_flag once;
  std::call_once(once, [] { cv::parallel::setParallelForBackend(std::make_shared<CallerFirst>(), false); });
  cv::setNumThreads(std::max(1, threads));
}

}  // namespace orvanta::job

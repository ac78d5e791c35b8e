/*
 * Answers repeated Tesseract runs from memory, keyed by a digest of the pixels plus the arguments.
 * The first caller with a key does the run while others with that key wait on a shared future.
 * Each thread finds its memo through a thread-local pointer that a scope object sets and puts
 * back.
 */
#include "tesseract/run_memo.hpp"

#include <openssl/evp.h>

#include <stdexcept>

namespace orvanta::pagemind {

namespace {

// A new thread starts with null here, so each worker has to open its own scope on the shared memo.
thread_local std::shared_ptr<RunMemo> t_memo;

// SHA-256 over the picture's rows: equal digests mean equal pixels for any
// page this program will meet, at a small fraction of a Tesseract run.
std::string pixel_digest(const cv::Mat& image) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 is not available");
  const size_t row_bytes = image.cols * image.elemSize();
  // Rows with gaps between them are hashed one by one, which leaves the padding out and gives the
  // same digest as a continuous copy.
  if (image.isContinuous()) {
    EVP_DigestUpdate(ctx.get(), image.data, row_bytes * image.rows);
  } else {
    for (int r = 0; r < image.rows; ++r) EVP_DigestUpdate(ctx.get(), image.ptr(r), row_bytes);
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx.get(), md, &len);
  return std::string(reinterpret_cast<const char*>(md), len);
}

}  // namespace

std::string run_key(const cv::Mat& image, const std::vector<std::string>& args) {
  std::string key = std::to_string(image.rows) + "x" + std::to_string(image.cols) + "t" +
                    std::to_string(image.type()) + ":" + pixel_digest(image);
  for (const auto& a : args) {
    // The zero byte keeps argument borders in the key: "a", "bc" and "ab", "c" stay different.
    key += '\0';
    key += a;
  }
  return key;
}

std::string RunMemo::get(const std::string& key, const std::function<std::string()>& run) {
  std::promise<std::string> mine;
  std::shared_future<std::string> fut;
  bool owner = false;
  {
    // The lock covers only the lookup and the entry, not the run, so runs with other keys go on
    // side by side.
    std::lock_guard lock(mu_);
    if (auto it = done_.find(key); it != done_.end()) {
      ++hits_;
      fut = it->second;
    } else {
      ++runs_;
      owner = true;
      fut = mine.get_future().share();
      done_.emplace(key, fut);
    }
  }
  if (!owner) return fut.get();
  try {
    mine.set_value(run());
  } catch (...) {
    // Callers waiting now share the failure; a later caller runs again.
    {
      // The entry goes before the error is published, so a caller arriving after the failure is
      // known cannot find the failed future.
      std::lock_guard lock(mu_);
      done_.erase(key);
    }
    mine.set_exception(std::current_exception());
  }
  return fut.get();
}

int RunMemo::runs() const {
  std::lock_guard lock(mu_);
  return runs_;
}

int RunMemo::hits() const {
  std::lock_guard lock(mu_);
  return hits_;
}

RunMemoScope::RunMemoScope(std::shared_ptr<RunMemo> memo) : previous_(std::move(t_memo)) {
  t_memo = std::move(memo);
}

// Nested scopes must end in reverse order on the thread that opened them, or the wrong memo comes
// back.
RunMemoScope::~RunMemoScope() { t_memo = std::move(previous_); }

std::shared_ptr<RunMemo> current_run_memo() { return t_memo; }

}  // namespace orvanta::pagemind

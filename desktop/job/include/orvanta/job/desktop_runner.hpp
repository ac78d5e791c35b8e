// The worker process body: runs one recognition job from its job directory
// and ends with the job's exit code.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "orvanta/layout/records.hpp"

namespace orvanta::job {

namespace detail {
// The cancel signal raised by the control poll. Deliberately not a
// std::exception, so that no handler for ordinary errors swallows it.
struct Cancelled {};
}  // namespace detail

struct RecognizeCall {
  std::string src;
  std::string lang;
  std::string engine;
  bool do_preprocess = true;
  bool use_text_layer = true;
  std::function<void(int, int)> progress;                    // (pages handled, page count)
  std::function<void(int, const LayoutPage&)> on_page;       // multi-page PDFs only
  std::set<int> skip;                                        // 0-based indices
  bool skip_doc_norm = false;
  std::function<void(const std::string&)> stage_cb;
  std::optional<bool> source_is_pdf;  // decided once by the worker
  // What the engine tells the user about the file or the run (a damaged file,
  // a stand-in engine); the worker keeps each text once.
  std::function<void(const std::string&)> notice;
};

struct PreviewCall {
  std::string src;
  const std::vector<LayoutPage>* pages = nullptr;
  std::filesystem::path out;
  std::string lang;
  std::function<void(int, int)> progress;
  std::optional<std::set<int>> omit;  // 1-based page numbers; PDF sources only
  std::optional<bool> source_is_pdf;  // decided once by the worker
};

// What the worker needs of the engine libraries. The program binds it to the
// real libraries through the loader; tests bind their own.
struct WorkerEngine {
  // Activates a pending staged engine, configures Tesseract, loads the engine.
  std::function<void()> load;
  std::function<int(const std::string&)> pdf_page_count;
  std::function<std::vector<LayoutPage>(const RecognizeCall&)> recognize_layout;
  std::function<void(std::vector<LayoutPage>&)> normalize_document;
  // Empty when the loaded text-layer library has no layout-based writer.
  std::function<void(const PreviewCall&)> layout_to_searchable_pdf;
  std::function<void(const PreviewCall&)> make_searchable_pdf;
  // The installed Tesseract languages (empty when they cannot be listed);
  // unset: not checked.
  std::function<std::vector<std::string>()> available_languages;
};

namespace detail {
// The status writer: keeps one object, merges each change, writes it whole.
class Status {
 public:
  explicit Status(std::filesystem::path job_dir);
  void write(const nlohmann::ordered_json& patch) noexcept;
  nlohmann::ordered_json snapshot() const;
  // The errno of the last write when it failed, 0 when it succeeded.
  int write_error() const;

 private:
  std::filesystem::path path_;
  mutable std::mutex mu_;
  nlohmann::ordered_json data_;
  int error_ = 0;
};
}  // namespace detail

int _own_working_set_mb();
bool _is_memory_error(const std::exception_ptr& error);
std::string _short_error(const std::string& text);

// The worker entry: returns the exit code (0 done, 1 error, 3 cancelled, 4
// memory, 5 a job folder that takes no file).
int worker_main(const std::filesystem::path& job_dir, const WorkerEngine& engine);

}  // namespace orvanta::job

/*
 * Finds Node.js on PATH, looks for the runner and model files in folders around the library and
 * the executable, and builds the process's one engine from them. The availability check and engine
 * creation use the same search, so both judge an install alike. The Cyrillic recogniser paths are
 * fixed during static initialisation, while the rest of the pipeline is searched for on demand
 * until found. A finished engine is published through an atomic pointer that later calls reuse; a
 * failed attempt leaves that pointer null, so the next call searches again.
 */
#include "setup.hpp"

#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <mutex>

#include <opencv2/core.hpp>

#include "orvanta/layout/env.hpp"
#include "orvanta/layout/library_loader.hpp"
#include "orvanta/neuroread/neuroread.hpp"
#include "pipeline.hpp"

namespace fs = std::filesystem;

namespace orvanta::neuroread {

namespace detail {

namespace {

bool exists_quietly(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// The name is the outer loop, so "node" in a late directory wins over "nodejs" in an early one:
// with /a/nodejs and /b/node, PATH "/a:/b" gives /b/node. Empty entries are skipped, not read as
// the current directory.
std::optional<fs::path> find_node() {
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (const char* name : {"node", "nodejs"}) {
    size_t pos = 0;
    while (pos <= dirs.size()) {
      const size_t colon = dirs.find(':', pos);
      const std::string dir = dirs.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
      if (!dir.empty()) {
        // Directories usually pass the X_OK test too, so they are ruled out separately.
        const fs::path cand = fs::path(dir) / name;
        if (access(cand.c_str(), X_OK) == 0 && !fs::is_directory(cand)) return cand;
      }
      if (colon == std::string::npos) break;
      pos = colon + 1;
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<fs::path> candidate_dirs() {
  std::vector<fs::path> dirs{module_dir()};
  std::error_code ec;
  const fs::path exe = fs::canonical("/proc/self/exe", ec);
  if (!ec) {
    dirs.push_back(exe.parent_path());
    dirs.push_back(exe.parent_path() / "_internal");
  }
  return dirs;
}

fs::path find_models_dir(const std::vector<fs::path>& candidates) {
  for (const auto& c : candidates) {
    const fs::path d = c / "models" / "eslav";
    if (exists_quietly(d / "rec.onnx") && exists_quietly(d / "dict.txt")) return d;
  }
  return candidates.empty() ? fs::path("models") / "eslav" : candidates.front() / "models" / "eslav";
}

std::optional<PipelineFiles> locate_pipeline(const std::vector<fs::path>& candidates) {
  const auto node = find_node();
  if (!node) return std::nullopt;
  std::optional<fs::path> runner;
  for (const auto& c : candidates) {
    const fs::path r = c / RUNNER_DIR;
    if (exists_quietly(r / RUNNER_SCRIPT) && exists_quietly(r / "node_modules" / "onnxruntime-node" / "package.json")) {
      runner = r / RUNNER_SCRIPT;
      break;
    }
  }
  if (!runner) return std::nullopt;
  // The models may come from a different candidate than the runner. Only det.onnx and cls.onnx are
  // required here; rec.onnx and dict.txt are returned unchecked because _engine() may replace that
  // pair.
  for (const auto& c : candidates) {
    const fs::path m = c / PIPELINE_MODELS_DIR;
    PipelineFiles f{*node, *runner, m / "det.onnx", m / "cls.onnx", m / "rec.onnx", m / "dict.txt"};
    if (exists_quietly(f.det) && exists_quietly(f.cls)) return f;
  }
  return std::nullopt;
}

int onnx_threads() {
  const auto raw = env_value("ORVANTA_ONNX_THREADS");
  if (!raw) return 0;
  const std::string& s = *raw;
  const auto first = s.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string::npos) return 0;
  const auto last = s.find_last_not_of(" \t\r\n\v\f");
  int n = 0;
  const char* begin = s.data() + first;
  const char* end = s.data() + last + 1;
  // The whole trimmed text must be a number: " 4 " gives 4, while "4x", "+4" and a value too large
  // for int give 0. "-2" parses but is turned into 0 below.
  const auto [ptr, ec] = std::from_chars(begin, end, n);
  if (ec != std::errc() || ptr != end) return 0;
  return n > 0 ? n : 0;
}

// These three must stay in this order, since objects in one source file are initialised from top
// to bottom and the later two are built from MODELS_DIR.
const fs::path MODELS_DIR = _find_models_dir();
const fs::path REC_MODEL = MODELS_DIR / "rec.onnx";
const fs::path REC_KEYS = MODELS_DIR / "dict.txt";

}  // namespace detail

fs::path _find_models_dir() { return detail::find_models_dir(detail::candidate_dirs()); }

bool is_available() {
  // The runtime, once found, stays found; a miss is looked for again.
  static std::atomic<bool> runtime_found{false};
  if (!runtime_found.load()) {
    try {
      if (!detail::locate_pipeline(detail::candidate_dirs())) return false;
    } catch (const std::exception&) {
      return false;
    }
    runtime_found.store(true);
  }
  return fs::exists(detail::REC_MODEL) && fs::exists(detail::REC_KEYS);
}

detail::Engine& _engine() {
  static std::atomic<detail::Engine*> engine{nullptr};
  static std::mutex mu;
  // Callers after the first take this path without locking. The second check under the lock stops
  // two threads that both saw null from each making an engine.
  if (auto* e = engine.load()) return *e;
  std::lock_guard lock(mu);
  if (auto* e = engine.load()) return *e;
  const auto files = detail::locate_pipeline(detail::candidate_dirs());
  if (!files) {
    throw NeuroreadError(
        "Нейросетевой движок не установлен: нужны Node.js, модуль запуска «neuroread-runner» с ONNX Runtime "
        "и модели в папке «models/ocr» рядом с программой");
  }
  detail::EngineOptions o;
  o.node = files->node;
  o.runner = files->runner;
  o.det_model = files->det;
  o.cls_model = files->cls;
  o.rec_model = files->rec;
  o.rec_keys = files->keys;
  // Model and character list are replaced together or not at all, because the list must fit the
  // model's classes.
  if (fs::exists(detail::REC_MODEL) && fs::exists(detail::REC_KEYS)) {
    o.rec_model = detail::REC_MODEL;
    o.rec_keys = detail::REC_KEYS;
  }
  o.threads = detail::onnx_threads();
  // Kept for the life of the process; its runner dies with the process.
  auto* made = new detail::Engine(std::move(o));
  engine.store(made);
  return *made;
}

void warmup() {
  try {
    detail::Engine& e = _engine();
    detail::read_full(e, cv::Mat(48, 160, CV_8UC3, cv::Scalar::all(255)));
  } catch (const std::exception&) {
    // The first page pays the start-up cost instead, or reports the failure.
  }
}

}  // namespace orvanta::neuroread

// Where the engine's files are, whether it can be used, and the one shared
// engine of the process.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "engine.hpp"

namespace orvanta::neuroread {

// The folder of the Cyrillic recogniser (models/eslav under the first
// candidate folder holding both rec.onnx and dict.txt). Called once at load.
std::filesystem::path _find_models_dir();

// The shared engine, made on first use; throws when it cannot be made (and
// tries again on the next call).
detail::Engine& _engine();

namespace detail {

// Fixed when the library loads.
extern const std::filesystem::path MODELS_DIR;
extern const std::filesystem::path REC_MODEL;
extern const std::filesystem::path REC_KEYS;

// Beside the program: the runner and the pipeline's own models.
inline constexpr const char* RUNNER_DIR = "neuroread-runner";
inline constexpr const char* RUNNER_SCRIPT = "runner.js";
inline constexpr const char* PIPELINE_MODELS_DIR = "models/ocr";

// The folders searched, in order: this library's own, the executable's, and
// the executable's `_internal`.
std::vector<std::filesystem::path> candidate_dirs();

// models/eslav of the first candidate holding rec.onnx and dict.txt, else of
// the first candidate.
std::filesystem::path find_models_dir(const std::vector<std::filesystem::path>& candidates);

// Node.js, the runner with ONNX Runtime beside it, and the pipeline's own
// detector, classifier and default recogniser with its character list (the
// last two used only when models/eslav lacks its pair).
struct PipelineFiles {
  std::filesystem::path node, runner, det, cls, rec, keys;
};

// The Node.js program from PATH, the first candidate holding the runner with
// ONNX Runtime, and the first holding the detector and classifier; nothing
// when any is missing.
std::optional<PipelineFiles> locate_pipeline(const std::vector<std::filesystem::path>& candidates);

// ORVANTA_ONNX_THREADS as a positive count, else 0 (ONNX Runtime's choice).
int onnx_threads();

}  // namespace detail
}  // namespace orvanta::neuroread

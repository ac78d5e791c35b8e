// What the engine does once when it loads: locate the Tesseract program and
// its language data, and fix the settings read from the environment.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace orvanta::pagemind {

// The folder of the Tesseract program: a "tesseract" folder beside the
// engine, beside the program or in its "_internal" folder, else the folder of
// the `tesseract` found on PATH; nothing when there is none.
std::optional<std::filesystem::path> _find_tesseract_dir();
// The same search over the given bundle folders before PATH.
std::optional<std::filesystem::path> find_tesseract_dir_in(const std::vector<std::filesystem::path>& bundles);

namespace detail {
// The folder found when the engine loaded (empty when none).
const std::filesystem::path& TESSERACT_DIR();
}  // namespace detail

// Points the engine's Tesseract runs at the program in `dir` (when it holds
// one), puts `dir` first on PATH, and sets TESSDATA_PREFIX to the tessdata
// folder inside or beside it when the environment has none.
void use_tesseract_dir(const std::filesystem::path& dir);

}  // namespace orvanta::pagemind

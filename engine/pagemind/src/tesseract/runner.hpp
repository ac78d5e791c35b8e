// The one way this engine runs the Tesseract program: a child process started
// from an argument vector, the picture handed over as a PNG file in a private
// temporary folder, the result read from standard output.
#pragma once

#include "orvanta/docbase/process.hpp"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "tesseract/tsv.hpp"

namespace orvanta::pagemind {

// Generous: a dense 300-dpi page takes seconds; a stuck child must not hang a page forever.
inline constexpr std::chrono::seconds TESSERACT_TIMEOUT{600};

// Names of the steps, used in failure messages.
inline constexpr std::string_view STEP_LINES_WORDS = "Tesseract, проход строк и слов";
inline constexpr std::string_view STEP_PARAGRAPHS = "Tesseract, проход абзацев";
inline constexpr std::string_view STEP_OSD = "Tesseract, определение ориентации";
inline constexpr std::string_view STEP_CONFIDENT_WORDS = "Tesseract, подсчёт уверенных слов";

// The language check is the engine-wide one of docbase.
using docbase::check_tess_lang;
using docbase::valid_tess_lang;

// Runs `tesseract page.png stdout <args...>` on the picture (RGB, RGBA or grey)
// and returns its standard output. A missing program, a time-out, a non-zero
// exit or empty output is a TesseractError naming the step.
std::string run_tesseract(const cv::Mat& image, const std::vector<std::string>& args,
                          std::string_view step);

// The TSV word table of one full-page run: `-l lang <options...> tsv`.
std::vector<TsvRow> tesseract_tsv(const cv::Mat& image, const std::string& lang,
                                  const std::vector<std::string>& options, std::string_view step);

// The TSV word tables of several pictures read in one run, each as a page of
// its own: Tesseract finds each picture's lines, thresholds it and reads it
// apart from the others, so a picture reads the same words whatever else is
// read with it, and the models are loaded once. Entry i is picture i's rows
// (in its own pixels). No picture may be empty.
std::vector<std::vector<TsvRow>> tesseract_tsv_pages(const std::vector<cv::Mat>& pages, const std::string& lang,
                                                     const std::vector<std::string>& options, std::string_view step);

}  // namespace orvanta::pagemind

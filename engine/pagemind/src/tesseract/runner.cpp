#include "tesseract/runner.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "orvanta/docbase/process.hpp"
#include "orvanta/layout/helpers.hpp"
#include "orvanta/layout/tesseract_input.hpp"
#include "tesseract/run_memo.hpp"

namespace orvanta::pagemind {

namespace {

// The last few lines of the child's error output, enough to say what went wrong.
std::string tail(const std::string& s, size_t max_bytes = 600) {
  std::string t = s.size() > max_bytes ? s.substr(s.size() - max_bytes) : s;
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.pop_back();
  return t;
}

[[noreturn]] void fail(std::string_view step, const std::string& what) {
  throw TesseractError(std::string(step) + ": " + what);
}

// Runs the program on pictures written to a private folder: one picture is
// its input, several are listed in a file that is (each picture then a page
// of its own, read apart from the others with one load of the models).
std::string run_program(const std::vector<cv::Mat>& images, const std::vector<std::string>& args,
                        std::string_view step) {
  docbase::TempDir dir("orvanta-tess");
  // Fixed names in a private folder: nothing beside a picture (such as a
  // zone file of the same base name) can change what Tesseract does.
  std::vector<std::filesystem::path> files;
  for (size_t i = 0; i < images.size(); ++i) {
    const TesseractInput picture = tesseract_input(images[i]);
    const std::string name = images.size() == 1 ? picture.file_name : std::to_string(i + 1) + "-" + picture.file_name;
    files.push_back(dir.path() / name);
    std::ofstream f(files.back(), std::ios::binary);
    f.write(reinterpret_cast<const char*>(picture.bytes.data()), static_cast<std::streamsize>(picture.bytes.size()));
    if (!f) fail(step, "не удалось записать изображение во временную папку");
  }
  std::filesystem::path input = files.front();
  if (files.size() > 1) {
    input = dir.path() / "pages.txt";
    std::ofstream f(input);
    for (const auto& file : files) f << file.string() << '\n';
    if (!f) fail(step, "не удалось записать список изображений во временную папку");
  }
  std::vector<std::string> argv = {docbase::tesseract_cmd(), input.string(), "stdout"};
  argv.insert(argv.end(), args.begin(), args.end());

  docbase::RunOptions options = docbase::tesseract_run_options();
  options.cwd = dir.path();
  options.timeout = TESSERACT_TIMEOUT;
  docbase::ProcessResult r;
  try {
    r = docbase::run_process(argv, options);
  } catch (const docbase::ProcessStartError& e) {
    fail(step, std::string("программа не запустилась: ") + e.what());
  }
  if (r.timed_out) fail(step, "программа не ответила за отведённое время");
  if (r.exit_code != 0) {
    // Tesseract's own words (in English) go to the log; the user reads ours.
    const std::string err = tail(r.err);
    if (!err.empty()) std::fprintf(stderr, "%.*s: tesseract: %s\n", int(step.size()), step.data(), err.c_str());
    fail(step, "программа распознавания текста завершилась с ошибкой (код " + std::to_string(r.exit_code) + ")");
  }
  if (r.out.find_first_not_of(" \t\r\n") == std::string::npos) fail(step, "программа ничего не вывела");
  return std::move(r.out);
}

std::vector<TsvRow> parsed(const std::string& out, std::string_view step) {
  try {
    return parse_tsv(out);
  } catch (const TesseractError& e) {
    fail(step, std::string("непонятный вывод программы: ") + e.what());
  }
}

// The arguments of a run in `lang` with `options` that writes its words as
// TSV.
std::vector<std::string> tsv_args(const std::string& lang, const std::vector<std::string>& options) {
  std::vector<std::string> args = {"-l", lang};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("tsv");
  return args;
}

}  // namespace

std::string run_tesseract(const cv::Mat& image, const std::vector<std::string>& args,
                          std::string_view step) {
  if (const auto memo = current_run_memo())
    return memo->get(run_key(image, args), [&] { return run_program({image}, args, step); });
  return run_program({image}, args, step);
}

std::vector<TsvRow> tesseract_tsv(const cv::Mat& image, const std::string& lang,
                                  const std::vector<std::string>& options, std::string_view step) {
  check_tess_lang(lang);
  return parsed(run_tesseract(image, tsv_args(lang, options), step), step);
}

std::vector<std::vector<TsvRow>> tesseract_tsv_pages(const std::vector<cv::Mat>& pages, const std::string& lang,
                                                     const std::vector<std::string>& options, std::string_view step) {
  check_tess_lang(lang);
  std::vector<std::vector<TsvRow>> out(pages.size());
  if (pages.empty()) return out;
  const std::vector<std::string> args = tsv_args(lang, options);
  std::string key;
  for (const cv::Mat& p : pages) key += run_key(p, {}) + '\n';
  key += run_key(cv::Mat(), args);
  const auto run = [&] { return run_program(pages, args, step); };
  const auto memo = current_run_memo();
  for (TsvRow& row : parsed(memo ? memo->get(key, run) : run(), step)) {
    // Pages are numbered from 1 in the order listed.
    if (row.page_num < 1 || static_cast<size_t>(row.page_num) > pages.size())
      fail(step, "непонятный вывод программы: страница " + std::to_string(row.page_num));
    out[static_cast<size_t>(row.page_num - 1)].push_back(std::move(row));
  }
  return out;
}

}  // namespace orvanta::pagemind

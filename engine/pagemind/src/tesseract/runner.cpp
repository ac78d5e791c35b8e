#include "tesseract/runner.hpp"

#include <cstdio>
#include <cstdlib>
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

std::string run_program(const cv::Mat& image, const std::vector<std::string>& args, std::string_view step) {
  const TesseractInput picture = tesseract_input(image);
  docbase::TempDir dir("orvanta-tess");
  // A fixed name in a private folder: nothing beside the picture (such as a
  // zone file of the same base name) can change what Tesseract does.
  const auto input = dir.path() / picture.file_name;
  {
    std::ofstream f(input, std::ios::binary);
    f.write(reinterpret_cast<const char*>(picture.bytes.data()), static_cast<std::streamsize>(picture.bytes.size()));
    if (!f) fail(step, "не удалось записать изображение во временную папку");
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

}  // namespace

std::string run_tesseract(const cv::Mat& image, const std::vector<std::string>& args,
                          std::string_view step) {
  if (const auto memo = current_run_memo())
    return memo->get(image, args, [&] { return run_program(image, args, step); });
  return run_program(image, args, step);
}

std::vector<TsvRow> tesseract_tsv(const cv::Mat& image, const std::string& lang,
                                  const std::vector<std::string>& options, std::string_view step) {
  check_tess_lang(lang);
  std::vector<std::string> args = {"-l", lang};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("tsv");
  const std::string out = run_tesseract(image, args, step);
  try {
    return parse_tsv(out);
  } catch (const TesseractError& e) {
    fail(step, std::string("непонятный вывод программы: ") + e.what());
  }
}

}  // namespace orvanta::pagemind

// Tesseract's TSV word table.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta::pagemind {

// Output of the Tesseract program that cannot be used: missing, malformed, or
// a failed run. The message names the step that ran it.
class TesseractError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One row of the table. Page, block, paragraph and line rows carry empty text
// and confidence -1; `conf` is absent when the column is not a number.
struct TsvRow {
  int level = 0;
  int page_num = 0;
  int block_num = 0;
  int par_num = 0;
  int line_num = 0;
  int word_num = 0;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::optional<double> conf;
  std::string text;  // as Tesseract wrote it, not trimmed
};

// Reads the table, columns found by the header's names. Throws TesseractError
// when the header is missing or a numeric column is not a whole number.
std::vector<TsvRow> parse_tsv(std::string_view tsv);

// A decimal number in the C locale ("96.48", "-1"), or nothing.
std::optional<double> parse_decimal(std::string_view s);

}  // namespace orvanta::pagemind

// blankforms: reads the universal transfer document (UPD) and the TORG-12
// waybill from the positioned words of one page — the goods table anchored on
// the printed row of column numbers, and the header fields after their
// printed labels.
//
// Everything here is pure: the registry and the patterns are built when the
// library loads and only read afterwards, so calls may run on any thread at
// the same time. A page that cannot be read gives an empty answer (nothing,
// no form key, an empty mapping), never an error of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta::blankforms {

// Label -> title, in canonical column order.
using ColumnTable = std::vector<std::pair<std::string, std::string>>;
// (result key, printed label) of a header field.
using FieldTable = std::vector<std::pair<std::string, std::string>>;

// A field mapping that keeps the order of first insertion; replacing a value
// keeps the key's place.
class FieldMap {
 public:
  using Entry = std::pair<std::string, std::string>;
  const std::string* find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  void set(std::string_view key, std::string value);
  bool erase(std::string_view key);
  const std::vector<Entry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  bool operator==(const FieldMap&) const = default;

 private:
  std::vector<Entry> entries_;
};

// One form of the registry. The tables are shared with the library-level
// names (one instance each); `fields` is set only on the working copies that
// the extraction makes, never on a record of FORMS.
struct FormRecord {
  std::string name;
  const ColumnTable* headers = nullptr;
  const std::vector<std::string>* order = nullptr;
  std::string num_col;
  int min_labels = 0;
  bool digit_seq = false;
  std::vector<std::string> end;
  bool scan_grid = false;
  const FieldTable* fields = nullptr;
};

using FormRegistry = std::vector<std::pair<std::string, FormRecord>>;

// "upd", then "torg12".
extern const FormRegistry& FORMS;
// ORVANTA_NOFORMTPL non-empty when the library loaded.
extern const bool DISABLED;

// A vertical ruling line of the page, in the words' unit.
struct VRule {
  double x = 0;
  double top = 0;
  double bottom = 0;
};

// (form key or nothing, score).
using Classification = std::pair<std::optional<std::string>, int>;

struct ExtractResult {
  std::string form;
  std::string name;
  std::vector<std::pair<std::string, std::string>> columns;  // (label, title)
  std::vector<std::vector<std::string>> rows;
  std::optional<std::vector<std::string>> totals;
  FieldMap fields;
};

struct ScanTableSpec {
  std::vector<std::pair<std::string, std::string>> columns;
  std::vector<std::string> end;
  std::optional<std::string> num_col;
};

Classification classify(std::string_view text);
std::optional<ExtractResult> extract(const std::vector<PageWord>& words,
                                     const std::optional<std::string>& form_key = std::nullopt,
                                     const std::optional<std::vector<VRule>>& vlines = std::nullopt);
FieldMap header_fields_from_words(const std::vector<PageWord>& words,
                                  const std::optional<std::string>& form_key = std::nullopt);
std::optional<ScanTableSpec> scan_table_spec(const std::optional<std::string>& form_key);
std::optional<ExtractResult> extract_upd(const std::vector<PageWord>& words);

// Tesseract's words of a scan: the word rows (level 5) of its TSV output with
// text other than blanks, as TessWords (box, stripped text, confidence / 100,
// (block, paragraph, line)). A table without Tesseract's header fails with
// std::invalid_argument.
std::vector<TessWord> tess_words_from_tsv(std::string_view tsv);

// The words of a scan as PageWords in pixels. Tesseract numbers its lines
// within paragraphs and blocks, and on a ruled form every cell tends to be a
// block of its own; the recogniser needs one line number per visual row of
// the page. So Tesseract's lines are joined into rows (a line joins a row
// whose vertical extent overlaps its own by at least half the smaller
// height), rows are numbered from 0 top to bottom, words keep their order
// within a row by x; `block` is Tesseract's block and `word` the index in the
// row.
std::vector<PageWord> page_words_from_tess(const std::vector<TessWord>& words);

namespace detail {

extern const ColumnTable& UPD_HEADERS;
extern const std::vector<std::string>& UPD_ORDER;
extern const ColumnTable& TORG_HEADERS;
extern const std::vector<std::string>& TORG_ORDER;
extern const FieldTable& UPD_FIELDS;
extern const FieldTable& TORG_FIELDS;
extern const std::vector<std::string>& STOP_LABELS;

// Row key -> the row's words by x0 (stable), keys in order of first sight.
using RowMap = std::vector<std::pair<int, std::vector<const PageWord*>>>;

const FormRecord* find_form(std::string_view key);
FormRecord working_spec(std::string_view key, const FormRecord& record);

RowMap _rows_by_line(const std::vector<PageWord>& words);
// The registry's label of `headers` a printed column label reads as, Latin
// look-alikes of its letters allowed ("10a", "A", "B" for "Б").
std::optional<std::string> _header_label(std::string_view text, const ColumnTable& headers);
bool _is_subsequence(const std::vector<std::string>& seq, const std::vector<std::string>& order);
std::optional<std::vector<const PageWord*>> _find_number_row(const RowMap& rows, const FormRecord& spec);

struct ColumnBounds {
  std::vector<double> bounds;
  std::vector<std::pair<double, std::string>> centers;
};
ColumnBounds _column_bounds(const std::vector<const PageWord*>& numrow,
                            const std::optional<std::vector<VRule>>& vlines, double band_y);
int _col_of(double x, const std::vector<double>& bounds);

FieldMap _header_fields(const RowMap& rows, std::string_view text, const FormRecord& spec);
std::string _after(std::string_view text, std::string_view label);
std::pair<std::optional<std::string>, std::optional<std::string>> _box_number_date(
    const std::vector<PageWord>& words);

// The shared patterns, searched leftmost: the whole match and its groups
// (empty when there is no match).
std::vector<std::string> re_inn_search(std::string_view text);
std::vector<std::string> re_number_date_search(std::string_view text);
std::vector<std::string> re_date_search(std::string_view text);

// Unicode helpers of the recogniser.
std::string lower(std::string_view text);            // full case mapping
bool has_digit(std::string_view text);               // numeric type Decimal or Digit
std::string strip_ws(std::string_view text);         // Unicode white space at both ends

}  // namespace detail

struct BlankformsApi {
  int abi_version;
  Classification (*classify)(std::string_view text);
  std::optional<ExtractResult> (*extract)(const std::vector<PageWord>& words,
                                          const std::optional<std::string>& form_key,
                                          const std::optional<std::vector<VRule>>& vlines);
  FieldMap (*header_fields_from_words)(const std::vector<PageWord>& words,
                                       const std::optional<std::string>& form_key);
  std::optional<ScanTableSpec> (*scan_table_spec)(const std::optional<std::string>& form_key);
  std::optional<ExtractResult> (*extract_upd)(const std::vector<PageWord>& words);
  std::vector<PageWord> (*page_words_from_tess)(const std::vector<TessWord>& words);
};

}  // namespace orvanta::blankforms

extern "C" const orvanta::blankforms::BlankformsApi* orvanta_blankforms_api();

// The goods table of a form page: anchored on the printed row of column
// numbers, read down to the first row holding an end marker (the totals);
// words go into columns by their centre, and a row with nothing in the
// row-number column continues the goods item above it.
#include <algorithm>

#include <unicode/uchar.h>

#include "orvanta/blankforms/blankforms.hpp"
#include "unicode.hpp"

namespace orvanta::blankforms {

using detail::RowMap;

namespace {

// Column index -> word texts, in order of first use.
using CellMap = std::vector<std::pair<int, std::vector<std::string>>>;

// The reference points into the mapping's own storage, and adding a column can move that storage.
// Use it before the next call that may add one.
std::vector<std::string>& cell_of(CellMap& cells, int col) {
  for (auto& [c, v] : cells)
    if (c == col) return v;
  cells.emplace_back(col, std::vector<std::string>{});
  return cells.back().second;
}

// Unlike cell_of this leaves the mapping unchanged. A null answer means that no word fell into the
// column, which is how extract tells a continuation row from a new goods item.
const std::vector<std::string>* find_cell(const CellMap& cells, int col) {
  for (const auto& [c, v] : cells)
    if (c == col) return &v;
  return nullptr;
}

// The words of all rows, rows in the mapping's order, one blank between words.
std::string rows_text(const RowMap& rows) {
  std::string t;
  bool first = true;
  for (const auto& [k, ws] : rows)
    for (const PageWord* w : ws) {
      if (!first) t += ' ';
      t += w->text;
      first = false;
    }
  return t;
}

// The words in input order, one blank between words: the text classified.
std::string words_text(const std::vector<PageWord>& words) {
  std::string all;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i) all += ' ';
    all += words[i].text;
  }
  return all;
}

// Markers are looked for inside single words, not in the joined row, and are compared as stored.
// They must therefore already be in match_key form and lie within one printed word.
bool is_end_row(const std::vector<const PageWord*>& ws, const std::vector<std::string>& markers) {
  for (const PageWord* w : ws) {
    const std::string low = detail::match_key(w->text);
    for (const auto& m : markers)
      if (low.find(m) != std::string::npos) return true;
  }
  return false;
}

// A word that ends its print line in a hyphen right after a letter, and the
// first word of the cell's next line, which starts with a letter: a word the
// print wrapped at its hyphen ("Папка-" / "регистратор"), one word again. A
// lone dash, or a hyphen after a digit, stays a word of its own.
bool wrapped_at_hyphen(const std::string& line_end, const std::string& next) {
  const icu::UnicodeString a = detail::ustr(line_end), b = detail::ustr(next);
  const int32_t n = a.length();
  // The length test has to come first: it guarantees a character before the hyphen for the look at
  // n - 2.
  if (n < 2 || b.isEmpty() || a[n - 1] != u'-') return false;
  return u_isalpha(a.char32At(n - 2)) && u_isalpha(b.char32At(0));
}

std::string title_of(const ColumnTable& headers, const std::string& label) {
  for (const auto& [k, v] : headers)
    if (k == label) return v;
  return label;
}

}  // namespace

// A given form_key skips the classification. The answer is nothing when the form is unknown, no
// number row is found, or no goods row lies below it; missing totals or header fields do not
// prevent a result.
std::optional<ExtractResult> extract(const std::vector<PageWord>& words, const std::optional<std::string>& form_key,
                                     const std::optional<std::vector<VRule>>& vlines) {
  if (DISABLED || words.empty()) return std::nullopt;
  std::optional<std::string> key = form_key;
  if (!key) key = classify(words_text(words)).first;
  if (!key) return std::nullopt;
  const FormRecord* record = detail::find_form(*key);
  if (!record) return std::nullopt;
  const FormRecord spec = detail::working_spec(*key, *record);

  const RowMap rows = detail::_rows_by_line(words);
  const auto found = detail::_find_number_row(rows, spec);
  if (!found || found->empty()) return std::nullopt;
  // The number row's words under the registry's labels, however printed.
  std::vector<PageWord> labelled;
  // The words are copied so that their text can be replaced without touching the caller's. The row
  // found must hold only words that _header_label can read, because its answer is dereferenced at
  // once.
  for (const PageWord* w : *found) {
    labelled.push_back(*w);
    labelled.back().text = *detail::_header_label(w->text, *spec.headers);
  }
  // The pointers are taken only after labelled is complete, since a further push_back could move
  // its elements.
  std::vector<const PageWord*> numrow_words;
  for (const PageWord& w : labelled) numrow_words.push_back(&w);
  const auto* numrow = &numrow_words;
  const double num_y = numrow->front()->y0;
  std::vector<std::string> labels_ordered;
  for (const PageWord* w : *numrow) labels_ordered.push_back(w->text);

  std::vector<const RowMap::value_type*> by_key;
  for (const auto& r : rows) by_key.push_back(&r);
  // The mapping keeps rows in order of first sight, while the search for the end and the reading
  // of items both need them by line number.
  std::stable_sort(by_key.begin(), by_key.end(), [](auto* a, auto* b) { return a->first < b->first; });
  auto row_y = [](const RowMap::value_type* r) { return r->second.front()->y0; };

  std::optional<double> end_y;
  for (const auto* r : by_key)
    if (row_y(r) > num_y && is_end_row(r->second, spec.end)) {
      end_y = row_y(r);
      break;
    }
  const double e = (end_y && *end_y != 0) ? *end_y : num_y + 40;
  // The probe height lies halfway to the end row, but at least 5 and at most 25 units below the
  // number row. With num_y 200, an end at 230 gives 215 and an end at 400 gives 225; with no end
  // row the assumed distance of 40 gives 220.
  const double band_y = num_y + std::min(std::max((e - num_y) / 2.0, 5.0), 25.0);

  const auto cb = detail::_column_bounds(*numrow, vlines, band_y);
  const auto& bounds = cb.bounds;
  std::vector<std::pair<int, std::string>> idx_label;
  for (const auto& [cx, label] : cb.centers) {
    const int col = detail::_col_of(cx, bounds);
    // When two labels fall into one column the later one replaces the earlier, so each column
    // index has a single label.
    auto it = std::find_if(idx_label.begin(), idx_label.end(), [&](const auto& p) { return p.first == col; });
    if (it == idx_label.end())
      idx_label.emplace_back(col, label);
    else
      it->second = label;
  }
  // Stays empty when the form has no row-number column or its label is not among the columns. Then
  // only the first row opens an item, and the following rows all join it.
  std::optional<int> a_idx;
  for (const auto& [col, label] : idx_label)
    if (label == spec.num_col) {
      a_idx = col;
      break;
    }
  auto label_pos = [&](const std::string& label) {
    return std::find(labels_ordered.begin(), labels_ordered.end(), label) - labels_ordered.begin();
  };
  // Output columns follow the labels' places in the printed number row, not the registry's
  // canonical order.
  std::vector<std::pair<int, std::string>> order_idx = idx_label;
  std::stable_sort(order_idx.begin(), order_idx.end(),
                   [&](const auto& a, const auto& b) { return label_pos(a.second) < label_pos(b.second); });

  auto collect = [&](const std::vector<const PageWord*>& ws) {
    CellMap cells;
    // The centre decides for a word that crosses a boundary: one from 100 to 140 is placed by 120.
    for (const PageWord* w : ws) cell_of(cells, detail::_col_of((w->x0 + w->x1) / 2.0, bounds)).push_back(w->text);
    return cells;
  };
  // Gives one cell per entry of order_idx, empty where the row has no words, so each row lines up
  // with res.columns. Words in a column without a label do not reach the output.
  auto row_to_list = [&](const CellMap& cells) {
    std::vector<std::string> out;
    for (const auto& [col, label] : order_idx) {
      const auto* texts = find_cell(cells, col);
      std::string t;
      if (texts)
        for (size_t i = 0; i < texts->size(); ++i) {
          if (i) t += ' ';
          t += (*texts)[i];
        }
      out.push_back(detail::strip_ws(t));
    }
    return out;
  };

  std::vector<CellMap> items;
  std::optional<CellMap> totals;
  for (const auto* r : by_key) {
    const double y = row_y(r);
    // Skips the number row and everything above it; the 2 units absorb small differences in height
    // between words of one printed line.
    if (y <= num_y + 2) continue;
    if (end_y && y > *end_y + 2) break;
    // Rows up to 2 units below the end row are still read, so if another of them holds a marker,
    // its cells replace the totals.
    if (is_end_row(r->second, spec.end)) {
      totals = collect(r->second);
      continue;
    }
    CellMap cells = collect(r->second);
    // The first row opens an item even without a row number, because there is no item above it to
    // continue.
    if ((a_idx && find_cell(cells, *a_idx)) || items.empty()) {
      items.push_back(std::move(cells));
    } else {
      CellMap& cur = items.back();
      for (auto& [col, texts] : cells) {
        auto& dst = cell_of(cur, col);
        auto from = texts.begin();
        // Only the first word of the continuing cell can be glued on, and the hyphen stays:
        // "Папка-" and "регистратор" become "Папка-регистратор". Advancing from keeps that word
        // from being inserted a second time below.
        if (!dst.empty() && from != texts.end() && wrapped_at_hyphen(dst.back(), *from)) dst.back() += *from++;
        dst.insert(dst.end(), from, texts.end());
      }
    }
  }
  if (items.empty()) return std::nullopt;

  ExtractResult res;
  res.form = *key;
  res.name = spec.name;
  for (const auto& [col, label] : order_idx) res.columns.emplace_back(label, title_of(*spec.headers, label));
  for (const auto& it : items) res.rows.push_back(row_to_list(it));
  if (totals && !totals->empty()) {
    std::vector<std::string> tot = row_to_list(*totals);
    if (!tot.empty()) {
      // The caption of the totals row is spread over the columns its words happen to cross, so
      // "Всего", "к" and "оплате" may stand in three cells. Those are emptied, as is a lone "х"
      // placeholder; a caption cell that also holds a digit is kept, so that no amount is lost.
      for (auto& cell : tot) {
        const std::string k = detail::match_key(detail::strip_ws(cell));
        const bool marker_words = !k.empty() && !detail::has_digit(cell) &&
                                  (k.find("всег") != std::string::npos || k.find("оплат") != std::string::npos ||
                                   k.find("итог") != std::string::npos);
        if (marker_words || k == "к" || k == "х") cell.clear();
      }
      // The first cell gets a fixed caption for the form, whatever it held before.
      tot[0] = *key == "torg12" ? "Всего по накладной" : "Всего к оплате";
    }
    res.totals = std::move(tot);
  }
  res.fields = detail::_header_fields(rows, rows_text(rows), spec);
  return res;
}

std::optional<ExtractResult> extract_upd(const std::vector<PageWord>& words) {
  return extract(words, std::string("upd"));
}

// Needs neither a number row nor goods rows, so it can give fields for a page where extract gives
// nothing. It also consults the number and date box, which extract does not.
FieldMap header_fields_from_words(const std::vector<PageWord>& words, const std::optional<std::string>& form_key) {
  if (DISABLED || words.empty()) return {};
  std::optional<std::string> key = form_key;
  if (!key) key = classify(words_text(words)).first;
  if (!key) return {};
  const FormRecord* record = detail::find_form(*key);
  if (!record) return {};
  const FormRecord spec = detail::working_spec(*key, *record);
  const RowMap rows = detail::_rows_by_line(words);
  FieldMap fields = detail::_header_fields(rows, rows_text(rows), spec);
  const auto [box_num, box_date] = detail::_box_number_date(words);
  const std::string* number = fields.find("number");
  // The box only fills in for a number that is missing, empty or without digits. Its date is
  // considered only together with its number, and does not replace a date already read.
  if (box_num && !box_num->empty() && (!number || number->empty() || !detail::has_digit(*number))) {
    fields.set("number", *box_num);
    const std::string* date = fields.find("date");
    if (box_date && !box_date->empty() && (!date || date->empty())) fields.set("date", *box_date);
  }
  // Looked up again because set may have moved the entries and left the earlier pointer stale. A
  // number still without a digit, such as "б/н", is dropped.
  number = fields.find("number");
  if (number && !number->empty() && !detail::has_digit(*number)) fields.erase("number");
  return fields;
}

std::optional<ScanTableSpec> scan_table_spec(const std::optional<std::string>& form_key) {
  if (DISABLED || !form_key) return std::nullopt;
  const FormRecord* record = detail::find_form(*form_key);
  if (!record || !record->scan_grid) return std::nullopt;
  ScanTableSpec spec;
  // With no printed row to go by, columns come in the registry's canonical order, unlike those of
  // extract.
  for (const auto& k : *record->order) spec.columns.emplace_back(k, title_of(*record->headers, k));
  spec.end = record->end;
  if (!record->num_col.empty()) spec.num_col = record->num_col;
  return spec;
}

}  // namespace orvanta::blankforms

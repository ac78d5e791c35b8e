// Runs, paragraphs, containers, cells and rows.
#include <algorithm>
#include <cmath>
#include <string>

#include "internal.hpp"

namespace orvanta::docx {

namespace {

// Builds and reads WordprocessingML runs, paragraphs, block containers, cells and rows directly on
// the pugixml tree. The wrapper objects hold a node handle and the document, so the XML itself is
// the state and two wrappers of one node see each other's edits. Setters reach the properties
// element through properties_of, which creates it when absent, while readers walk with child() and
// leave the tree unchanged. Text passes from cell or container to paragraph to run, and the run
// turns tabs and line ends into elements.
void set_val(pugi::xml_node e, const char* attr, const std::string& v) {
  auto a = e.attribute(attr);
  if (!a) a = e.append_attribute(attr);
  a.set_value(v.c_str());
}

// A toggle element without w:val means on, so switching on just drops the attribute. Switching off
// keeps the element with "0" instead of removing it, because removal would let a bold or italic
// style show through again.
void set_toggle(pugi::xml_node rpr, const char* name, bool on) {
  auto e = property(rpr, name);
  e.remove_attribute("w:val");
  if (!on) e.append_attribute("w:val") = "0";
}

}  // namespace

// --- Run -----------------------------------------------------------------

pugi::xml_node Run::rPr() const { return properties_of(r_); }

void Run::add_text(std::string_view text) {
  auto t = r_.append_child("w:t");
  const std::string clean = xml_clean(text);
  // Without this attribute, a consumer may drop spaces at the start or end of the piece, joining
  // words across runs.
  t.append_attribute("xml:space") = "preserve";
  t.append_child(pugi::node_pcdata).set_value(clean.c_str());
}

void Run::add_break() { r_.append_child("w:br"); }
void Run::add_tab() { r_.append_child("w:tab"); }

// Replaces all content but w:rPr, so the run keeps its formatting while old text, breaks and
// drawings go.
void Run::set_text(std::string_view text) {
  for (auto c = r_.first_child(); c;) {
    // The sibling is fetched first, since a removed node can no longer be used to move on.
    auto next = c.next_sibling();
    if (std::string_view(c.name()) != "w:rPr") r_.remove_child(c);
    c = next;
  }
  std::string piece;
  // Writes the pending characters as one w:t. Skipping an empty piece avoids blank w:t elements
  // between adjacent tabs or breaks.
  auto flush = [&] {
    if (!piece.empty()) add_text(piece);
    piece.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '\t') {
      flush();
      add_tab();
    } else if (ch == '\n' || ch == '\r') {
      flush();
      add_break();
      // A CR LF pair makes a single break: "a\r\nb\tc" becomes w:t a, w:br, w:t b, w:tab, w:t c.
      if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      piece.push_back(ch);
    }
  }
  flush();
}

// Reverses set_text, except that every kind of line end reads back as '\n'. Other children, such
// as drawings, add nothing.
std::string Run::text() const {
  std::string out;
  for (auto c = r_.first_child(); c; c = c.next_sibling()) {
    const std::string_view n = c.name();
    if (n == "w:t") out += c.text().get();
    else if (n == "w:tab") out += '\t';
    else if (n == "w:br" || n == "w:cr") out += '\n';
  }
  return out;
}

void Run::set_size_pt(double pt) {
  // w:sz counts half-points, so 10.5 pt is stored as 21. The floor of 1 keeps tiny or negative
  // sizes from producing zero or less.
  const long hp = std::max(1L, half_points(pt));
  set_val(property(rPr(), "w:sz"), "w:val", std::to_string(hp));
}

// Reports only a size set on the run itself. One inherited from a style gives nullopt, and asking
// does not create w:rPr.
std::optional<double> Run::size_pt() const {
  const auto sz = r_.child("w:rPr").child("w:sz");
  if (!sz) return std::nullopt;
  return sz.attribute("w:val").as_double() / 2.0;
}

void Run::set_font(std::string_view name) {
  auto f = property(rPr(), "w:rFonts");
  const std::string n = xml_clean(name);
  for (const char* a : {"w:ascii", "w:hAnsi", "w:cs"}) set_val(f, a, n);
}

void Run::set_bold(bool on) { set_toggle(rPr(), "w:b", on); }
void Run::set_italic(bool on) { set_toggle(rPr(), "w:i", on); }

// --- Paragraph -----------------------------------------------------------

pugi::xml_node Paragraph::pPr() const { return properties_of(p_); }

Run Paragraph::add_run(std::string_view text) {
  Run r(doc_, p_.append_child("w:r"));
  // Empty text leaves a bare w:r, ready for a picture or later text.
  if (!text.empty()) r.set_text(text);
  return r;
}

// Finds direct w:r children only, so runs nested in an element such as w:hyperlink are left out
// here and in text().
std::vector<Run> Paragraph::runs() const {
  std::vector<Run> out;
  for (auto r = p_.child("w:r"); r; r = r.next_sibling("w:r")) out.emplace_back(doc_, r);
  return out;
}

bool Paragraph::has_runs() const { return bool(p_.child("w:r")); }

std::string Paragraph::text() const {
  std::string out;
  for (const auto& r : runs()) out += r.text();
  return out;
}

void Paragraph::set_style(std::string_view name) {
  // w:pStyle refers to a style by id, not by display name, hence the lookup.
  const std::string id = doc_->style_id(name, "paragraph");
  set_val(property(pPr(), "w:pStyle"), "w:val", id);
}

std::string Paragraph::style_id() const {
  return p_.child("w:pPr").child("w:pStyle").attribute("w:val").value();
}

void Paragraph::set_alignment(std::string_view jc) {
  set_val(property(pPr(), "w:jc"), "w:val", std::string(jc));
}

// An absent value leaves its attribute as it was. Line spacing lives on the same w:spacing element
// and survives too.
void Paragraph::set_spacing(std::optional<double> before_pt, std::optional<double> after_pt) {
  auto sp = property(pPr(), "w:spacing");
  if (before_pt) set_val(sp, "w:before", std::to_string(pt_to_twips(*before_pt)));
  if (after_pt) set_val(sp, "w:after", std::to_string(pt_to_twips(*after_pt)));
}

void Paragraph::set_line_spacing(double multiple) {
  auto sp = property(pPr(), "w:spacing");
  // Under the "auto" rule w:line counts 240ths of a line: 1.5 gives 360, and 1.15 gives 276 after
  // rounding.
  set_val(sp, "w:line", std::to_string(static_cast<long>(std::nearbyint(multiple * 240.0))));
  set_val(sp, "w:lineRule", "auto");
}

void Paragraph::set_mark_size_pt(double pt) {
  const long hp = std::max(1L, half_points(pt));
  // This w:rPr sits inside w:pPr and formats the paragraph mark, not the runs; it governs the
  // height of an empty paragraph.
  set_val(property(property(pPr(), "w:rPr"), "w:sz"), "w:val", std::to_string(hp));
}

// --- Container -----------------------------------------------------------

std::vector<Paragraph> Container::paragraphs() const {
  std::vector<Paragraph> out;
  for (auto p = el_.child("w:p"); p; p = p.next_sibling("w:p")) out.emplace_back(doc_, p);
  return out;
}

pugi::xml_node Container::append_block(const char* name) {
  // In the body, blocks stay ahead of the final section properties.
  if (std::string_view(el_.name()) == "w:body") {
    if (auto s = el_.child("w:sectPr")) return el_.insert_child_before(name, s);
  }
  return el_.append_child(name);
}

Paragraph Container::add_paragraph(std::string_view text, std::string_view style) {
  Paragraph p(doc_, append_block("w:p"));
  if (!style.empty()) p.set_style(style);
  if (!text.empty()) p.add_run(text);
  return p;
}

std::vector<Table> Container::tables() const {
  std::vector<Table> out;
  for (auto t = el_.child("w:tbl"); t; t = t.next_sibling("w:tbl")) out.emplace_back(doc_, t);
  return out;
}

// Yields at least 1 twip. A cell without a fixed dxa width counts as two inches.
long Container::available_width_twips() const {
  const std::string_view n = el_.name();
  if (n == "w:tc") {
    const auto w = el_.child("w:tcPr").child("w:tcW");
    if (w && std::string_view(w.attribute("w:type").value()) == "dxa")
      return std::max(1L, static_cast<long>(w.attribute("w:w").as_llong()));
    return 2 * TWIPS_PER_INCH;
  }
  // The body, headers and footers use the text width of the last section.
  auto sect = doc_->body_element().child("w:sectPr");
  // Missing elements give null handles, so the defaults apply. A 12240 page with 1440 margins on
  // both sides leaves 9360.
  const long page = sect.child("w:pgSz").attribute("w:w").as_llong(11906);
  const auto mar = sect.child("w:pgMar");
  const long w = page - mar.attribute("w:left").as_llong(0) - mar.attribute("w:right").as_llong(0);
  return std::max(1L, w);
}

Table Container::add_table(int rows, int cols) {
  if (rows < 0 || cols < 0) throw DocxError("a table needs a non-negative size");
  const long total = available_width_twips();
  // Integer division drops the remainder: 9360 over 7 columns gives 1337 each, 9359 in total. The
  // test avoids dividing by zero when there are no columns.
  const long share = cols > 0 ? total / cols : 0;
  auto tbl = append_block("w:tbl");
  auto pr = tbl.append_child("w:tblPr");
  auto w = pr.append_child("w:tblW");
  w.append_attribute("w:w") = "0";
  w.append_attribute("w:type") = "auto";
  auto look = pr.append_child("w:tblLook");
  look.append_attribute("w:val") = "04A0";
  look.append_attribute("w:firstRow") = "1";
  look.append_attribute("w:lastRow") = "0";
  look.append_attribute("w:firstColumn") = "1";
  look.append_attribute("w:lastColumn") = "0";
  look.append_attribute("w:noHBand") = "0";
  look.append_attribute("w:noVBand") = "1";
  auto grid = tbl.append_child("w:tblGrid");
  for (int c = 0; c < cols; ++c)
    grid.append_child("w:gridCol").append_attribute("w:w") = std::to_string(share).c_str();
  for (int r = 0; r < rows; ++r) {
    auto tr = tbl.append_child("w:tr");
    for (int c = 0; c < cols; ++c) {
      auto tc = tr.append_child("w:tc");
      auto tcw = tc.append_child("w:tcPr").append_child("w:tcW");
      tcw.append_attribute("w:w") = std::to_string(share).c_str();
      tcw.append_attribute("w:type") = "dxa";
      // A cell must hold at least one paragraph, or Word treats the file as damaged.
      tc.append_child("w:p");
    }
  }
  return Table(doc_, tbl);
}

// --- Cell ----------------------------------------------------------------

pugi::xml_node Cell::tcPr() const { return properties_of(el_); }

// Keeps w:tcPr and drops everything else, nested tables included. Line ends in the text become
// breaks within one paragraph, and empty text still leaves the paragraph a cell requires.
void Cell::set_text(std::string_view text) {
  for (auto c = el_.first_child(); c;) {
    auto next = c.next_sibling();
    if (std::string_view(c.name()) != "w:tcPr") el_.remove_child(c);
    c = next;
  }
  Paragraph p(doc_, el_.append_child("w:p"));
  if (!text.empty()) p.add_run(text);
}

std::string Cell::text() const {
  std::string out;
  // A flag rather than a test for empty output, so a leading empty paragraph still counts: "" then
  // "a" gives "\na".
  bool first = true;
  for (const auto& p : paragraphs()) {
    if (!first) out += '\n';
    out += p.text();
    first = false;
  }
  return out;
}

void Cell::set_width_twips(long twips) {
  auto w = property(tcPr(), "w:tcW");
  set_val(w, "w:w", std::to_string(twips));
  // The type is set along with the number because width_twips() and available_width_twips() accept
  // only dxa. A cell set to 2880 then gives a nested two-column table 1440 per column.
  set_val(w, "w:type", "dxa");
}

void Cell::set_width_in(double inches) { set_width_twips(in_to_twips(inches)); }

std::optional<long> Cell::width_twips() const {
  const auto w = el_.child("w:tcPr").child("w:tcW");
  if (!w || std::string_view(w.attribute("w:type").value()) != "dxa") return std::nullopt;
  return static_cast<long>(w.attribute("w:w").as_llong());
}

void Cell::set_vertical_alignment(std::string_view v) {
  set_val(property(tcPr(), "w:vAlign"), "w:val", std::string(v));
}

int Cell::grid_span() const {
  const auto g = el_.child("w:tcPr").child("w:gridSpan");
  // A missing, zero or negative span counts as one column.
  return g ? std::max(1, g.attribute("w:val").as_int(1)) : 1;
}

// --- Row -----------------------------------------------------------------

pugi::xml_node Row::trPr() const { return properties_of(tr_); }

void Row::set_height_twips(long twips, std::string_view rule) {
  auto pr = trPr();
  // Clearing old heights first leaves exactly one w:trHeight. A plain append is fine because
  // w:trPr has no fixed child order.
  remove_children(pr, "w:trHeight");
  auto h = pr.append_child("w:trHeight");
  h.append_attribute("w:val") = std::to_string(std::max(0L, twips)).c_str();
  h.append_attribute("w:hRule") = std::string(rule).c_str();
}

std::vector<Cell> Row::cells() const {
  std::vector<Cell> out;
  for (auto tc = tr_.child("w:tc"); tc; tc = tc.next_sibling("w:tc")) out.emplace_back(doc_, tc);
  return out;
}

}  // namespace orvanta::docx

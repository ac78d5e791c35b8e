// A thin WordprocessingML (DOCX) writer on pugixml and libzip.
//
// A Document starts from a built-in template (styles "Normal", "Table Grid",
// "Heading 1".."Heading 3", "List Bullet", "List Dash", "List Em Dash" and "List Number" with their
// numbering) and gives handles to its parts: containers (the body, table cells,
// headers, footers), paragraphs, runs, tables, rows, cells and sections. Every
// handle is a light view onto the XML (a pugi::xml_node plus the document it
// belongs to) and stays valid while the element exists; `node()` gives raw
// access for anything the handles do not cover.
//
// Properties are put into w:pPr, w:rPr, w:tblPr, w:tcPr and w:sectPr at the
// place the schema fixes for them, so that strict readers open every file.
// Text is cleaned of the characters XML 1.0 forbids wherever it is written, and
// once more over the whole package when it is saved. Saving writes
// "<name>.tmp" and renames it over the target; the package carries fixed
// timestamps, so the same document always gives the same bytes.
//
// No global state: documents are independent and may be built on different
// threads; one document is used by one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

namespace orvanta::docx {

inline constexpr const char* W_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr long EMU_PER_INCH = 914400;
inline constexpr long TWIPS_PER_INCH = 1440;

class DocxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// A style name that the document does not define.
class StyleNotFound : public DocxError {
 public:
  using DocxError::DocxError;
};
// A merge whose two cells do not span a rectangle of whole cells.
class MergeError : public DocxError {
 public:
  using DocxError::DocxError;
};

// The text without the code points XML 1.0 does not allow (C0 controls other
// than TAB, LF and CR, U+FFFE, U+FFFF, surrogates); bytes that are not UTF-8
// become U+FFFD.
std::string xml_clean(std::string_view text);

// Whole half-points, twips and EMU from points and inches, half to even.
long half_points(double pt);
long pt_to_twips(double pt);
long in_to_twips(double inches);
long in_to_emu(double inches);

// --- Raw property access -------------------------------------------------
// `pr` is a property element (w:pPr, w:rPr, w:tblPr, w:tcPr, w:trPr,
// w:sectPr, w:tblBorders, w:tcBorders, w:tblCellMar, w:tcMar). A new child is
// placed where the schema's sequence puts it: after every child that comes
// before it in that sequence and after existing children of the same name.

// Appends a new child `name` at its schema position.
pugi::xml_node add_property(pugi::xml_node pr, const char* name);
// The first child `name`, added at its schema position when missing.
pugi::xml_node property(pugi::xml_node pr, const char* name);
// Moves an existing child of `pr` to its schema position (after elements
// were inserted by hand at another place).
void place_property(pugi::xml_node pr, pugi::xml_node child);
// Removes every child `name`; returns how many.
int remove_children(pugi::xml_node parent, const char* name);
// The properties element of a w:p, w:r, w:tbl, w:tc or w:tr (w:pPr ...),
// created as the element's first child when missing.
pugi::xml_node properties_of(pugi::xml_node element);

class Document;
class Table;
class Cell;

class Run {
 public:
  Run() = default;
  Run(Document* doc, pugi::xml_node r) : doc_(doc), r_(r) {}
  pugi::xml_node node() const { return r_; }
  pugi::xml_node rPr() const;

  // A w:t holding the text exactly (spaces kept; TAB and CR stay inside).
  void add_text(std::string_view text);
  void add_break();
  void add_tab();
  // Replaces the content: TAB becomes w:tab, LF (and CR LF, CR) w:br.
  void set_text(std::string_view text);
  std::string text() const;

  void set_size_pt(double pt);
  void set_font(std::string_view name);
  void set_bold(bool on);
  void set_italic(bool on);
  std::optional<double> size_pt() const;

  // An inline PNG picture `width_in` wide and `height_in` high; without a
  // height, the height follows the image's aspect ratio. The image is stored
  // as a part of the package, related to the part that holds the run.
  void add_picture(const std::vector<std::uint8_t>& png, double width_in,
                   std::optional<double> height_in = std::nullopt);

 private:
  Document* doc_ = nullptr;
  pugi::xml_node r_;
};

class Paragraph {
 public:
  Paragraph() = default;
  Paragraph(Document* doc, pugi::xml_node p) : doc_(doc), p_(p) {}
  pugi::xml_node node() const { return p_; }
  explicit operator bool() const { return bool(p_); }
  bool operator==(const Paragraph& o) const { return p_ == o.p_; }
  pugi::xml_node pPr() const;

  Run add_run(std::string_view text = {});
  std::vector<Run> runs() const;
  bool has_runs() const;
  // The text of its runs joined; w:tab gives TAB, w:br and w:cr give LF.
  std::string text() const;

  // Applies the paragraph style of that name; StyleNotFound when missing.
  void set_style(std::string_view name);
  std::string style_id() const;  // empty for none
  // w:jc value: "left", "center", "right", "both".
  void set_alignment(std::string_view jc);
  // Space before and after in points; a missing value is left as it is.
  void set_spacing(std::optional<double> before_pt, std::optional<double> after_pt);
  // Line spacing as a multiple of single spacing (w:line 240 x, rule auto).
  void set_line_spacing(double multiple);
  // The type of the paragraph mark: an empty paragraph's line is a line of
  // it, whatever size the paragraph's style gives.
  void set_mark_size_pt(double pt);

 private:
  Document* doc_ = nullptr;
  pugi::xml_node p_;
};

// Something that holds blocks: the body (new blocks go before its final
// w:sectPr), a table cell, a header or a footer.
class Container {
 public:
  Container() = default;
  Container(Document* doc, pugi::xml_node el) : doc_(doc), el_(el) {}
  pugi::xml_node element() const { return el_; }
  Document* document() const { return doc_; }
  explicit operator bool() const { return bool(el_); }

  std::vector<Paragraph> paragraphs() const;
  Paragraph add_paragraph(std::string_view text = {}, std::string_view style = {});
  // A table of equal columns sharing the container's width, each cell
  // holding one empty paragraph.
  Table add_table(int rows, int cols);
  std::vector<Table> tables() const;

 protected:
  pugi::xml_node append_block(const char* name);
  long available_width_twips() const;

  Document* doc_ = nullptr;
  pugi::xml_node el_;
};

// A table cell. A merged cell is one w:tc that covers several grid positions.
class Cell : public Container {
 public:
  Cell() = default;
  Cell(Document* doc, pugi::xml_node tc) : Container(doc, tc) {}
  pugi::xml_node node() const { return el_; }
  bool operator==(const Cell& o) const { return el_ == o.el_; }
  pugi::xml_node tcPr() const;

  // Replaces the whole content by one paragraph holding the text (TAB as
  // w:tab, LF as w:br; an empty text leaves the paragraph without a run).
  void set_text(std::string_view text);
  std::string text() const;  // paragraphs joined by LF
  void set_width_twips(long twips);
  void set_width_in(double inches);
  std::optional<long> width_twips() const;
  // w:vAlign value: "top", "center", "bottom".
  void set_vertical_alignment(std::string_view v);
  int grid_span() const;
};

class Row {
 public:
  Row() = default;
  Row(Document* doc, pugi::xml_node tr) : doc_(doc), tr_(tr) {}
  pugi::xml_node node() const { return tr_; }
  pugi::xml_node trPr() const;
  // w:trHeight, replacing one already there; rule "exact", "atLeast", "auto".
  void set_height_twips(long twips, std::string_view rule);
  std::vector<Cell> cells() const;  // its w:tc elements, left to right

 private:
  Document* doc_ = nullptr;
  pugi::xml_node tr_;
};

class Table {
 public:
  Table() = default;
  Table(Document* doc, pugi::xml_node tbl) : doc_(doc), tbl_(tbl) {}
  pugi::xml_node node() const { return tbl_; }
  explicit operator bool() const { return bool(tbl_); }
  bool operator==(const Table& o) const { return tbl_ == o.tbl_; }
  pugi::xml_node tblPr() const;
  pugi::xml_node tblGrid() const;

  int row_count() const;
  int column_count() const;  // grid columns
  Row row(int r) const;
  std::vector<Row> rows() const;
  // The cell covering grid position (r, c); for a vertical merge the cell of
  // its first row. DocxError when the position lies outside the table.
  Cell cell(int r, int c) const;
  // cell(r, c) for every grid position at once, row by row; cheaper than
  // asking position by position on large tables.
  std::vector<std::vector<Cell>> cell_grid() const;
  // The cell of every row at grid column c, top to bottom (a merged cell
  // appears once per row it covers).
  std::vector<Cell> column_cells(int c) const;
  // Grid rectangle (first row, first column, last row, last column) that a
  // cell covers.
  std::array<int, 4> extent(const Cell& cell) const;
  // Merges the two cells into the one cell covering the rectangle they span
  // and returns it: in every row one w:tc with w:gridSpan, down the rows
  // w:vMerge "restart" then "continue". The content of the swallowed cells
  // moves into the result. MergeError when a cell inside the rectangle
  // reaches beyond it; the table is then unchanged.
  Cell merge(const Cell& a, const Cell& b);

  // Table style by name (StyleNotFound when missing).
  void set_style(std::string_view name);
  std::string style_id() const;
  void set_alignment(std::string_view jc);
  // Off: w:tblLayout "fixed"; on: the element is removed.
  void set_autofit(bool on);

 private:
  struct Slot {
    pugi::xml_node tc;    // the cell at this grid position (first row of a vertical merge)
    pugi::xml_node phys;  // the w:tc of this row that covers the position
    int row0 = 0;         // first row of that cell
  };
  std::vector<std::vector<Slot>> grid() const;

  Document* doc_ = nullptr;
  pugi::xml_node tbl_;
};

class Section {
 public:
  Section() = default;
  Section(Document* doc, pugi::xml_node sectPr) : doc_(doc), s_(sectPr) {}
  pugi::xml_node node() const { return s_; }

  void set_page_size_twips(long width, long height);
  long page_width_twips() const;
  long page_height_twips() const;
  // "portrait" or "landscape" (w:orient; sizes are set separately).
  void set_orientation(std::string_view orient);
  void set_margins_twips(long top, long right, long bottom, long left);
  void set_header_footer_distance_twips(long header, long footer);
  long left_margin_twips() const;
  long right_margin_twips() const;
  // The default header or footer of this section, created with one empty
  // paragraph when the section has none of its own.
  Container header();
  Container footer();
  bool has_header() const;
  bool has_footer() const;

 private:
  Container header_footer(bool header);
  Document* doc_ = nullptr;
  pugi::xml_node s_;
};

class Document {
 public:
  Document();
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  Container body();
  pugi::xml_node body_element() const;
  Paragraph add_paragraph(std::string_view text = {}, std::string_view style = {});
  Table add_table(int rows, int cols);
  // A page break in a paragraph of its own.
  Paragraph add_page_break();

  // Sections in document order; the last one is the body's final w:sectPr.
  std::vector<Section> sections();
  // Ends the current section here and starts a new one with the same page
  // settings; "nextPage", "continuous", ... as w:type. Headers and footers of
  // the new section follow the previous one until it gets its own.
  Section add_section(std::string_view start = "nextPage");

  // Style id of the style of that type ("paragraph", "character", "table",
  // "numbering") whose name matches (case-insensitively; "Heading 1" finds
  // the built-in "heading 1"), or whose id equals `name`.
  std::string style_id(std::string_view name, std::string_view type = "paragraph") const;
  bool has_style(std::string_view name, std::string_view type = "paragraph") const;
  // The w:style element itself, for changing its w:pPr and w:rPr.
  pugi::xml_node style_node(std::string_view name, std::string_view type = "paragraph");

  // Raw access to the parts.
  pugi::xml_document& document_xml();
  pugi::xml_document& styles_xml();
  pugi::xml_document& numbering_xml();
  pugi::xml_document& settings_xml();

  // Stores a PNG as an image part related to the part that holds `where`;
  // returns the relationship id.
  std::string add_image(const std::vector<std::uint8_t>& png, pugi::xml_node where);
  // A new id for wp:docPr, unique in the document.
  int next_drawing_id();

  // The package: [Content_Types].xml, relationships, parts, media.
  std::vector<std::uint8_t> to_bytes() const;
  // Writes "<path>.tmp" and renames it over `path`.
  void save(const std::filesystem::path& path) const;

  struct Impl;

 private:
  Impl* impl_;
  friend class Section;
};

// Width and height in pixels read from a PNG's header; DocxError when the
// bytes are no PNG.
std::pair<int, int> png_size(const std::vector<std::uint8_t>& png);

}  // namespace orvanta::docx

// What the source files of the scan-like corpus share: the OpenDocument
// wrapper with the corpus' page and styles, how a page is spoilt as a desk
// scan or photographed with a phone, and the documents that a source file
// adds beside the built-in ones (each listed once in `more_documents`) or
// that make the table corpus (`table_documents`).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvanta::corpus {

// Text with the characters markup gives a meaning to ("&", "<", ">", '"')
// written as entities, for XML and HTML alike.
std::string xml_escape(const std::string& s);

// A paragraph of the given style; a tab character in `t` becomes a tab stop.
std::string para(const std::string& style, const std::string& t);

// A flat OpenDocument text: A4 (upright, or landscape), Liberation Serif 12 pt,
// Russian, no hyphenation, with the corpus' paragraph styles and `extra_styles`
// (automatic styles of the caller's own) beside them.
std::string fodt(const std::string& body, const std::string& extra_styles = "", bool landscape = false);

// A whole number as Russian documents print it, the thousands parted by
// `blank`: "12 500"; and money: "1 234,50".
std::string grouped(long long n, const std::string& blank = " ");
std::string money(long long kopecks, const std::string& blank = " ");

// A desk scan of a clean page.
struct Spoil {
  double skew_deg;  // counter-clockwise turn of the content
  double blur_px;   // Gaussian sigma
  unsigned seed;
  int jpeg_quality = 0;  // saved as a JPEG of this quality; 0: as PNG
};

// A phone photo of a clean page.
struct Photo {
  std::string name;
  double tilt;      // how far the sheet's corners stray, of the picture's width
  double shade;     // the light's weakest share, across the sheet
  double blur_px;   // Gaussian sigma (focus and shake)
  int jpeg_quality;
  unsigned seed;
  // A dark vignette: the light's share lost at the picture's corners (0: none),
  // and the exposure of the whole shot (1: the brightest paper near white).
  double vignette = 0.0;
  double exposure = 1.0;
  // A close-up: the share of the shot cut away at each side, so that the
  // sheet fills the frame and its corners fall into the vignette.
  double crop = 0.0;
  // Soft grey shadows over the sheet (a hand, the phone, a lamp's arm): how
  // many, and the light's share the darkest of them takes at its middle.
  int shadows = 0;
  double shadow_depth = 0.0;
};

// A number cell of a ruled table: its printed text, its row among the table's
// rows below the header (from 1) and its column (from 0).
struct NumberCell {
  std::string text;
  int row = 0;
  int col = 0;
};

// What a reader knows of one printed line beyond its words and box.
struct LineMark {
  std::string kind;  // "title", "heading", "body", "form", ...
  int font_pt = 12;  // the printed type size
};

// A ruled table of a one-page document as it was drawn: every cell's text by
// row and column, a merged cell's text in its top left slot and the slots it
// covers empty; its head rows (printed first) and its merged cells.
struct TruthTable {
  struct Merge {
    int row = 0, col = 0, rows = 1, cols = 1;
  };
  std::vector<std::vector<std::string>> cells;
  int head_rows = 1;
  std::vector<Merge> merges;
};

// A document of a source file: printed by LibreOffice, scanned (one spoil per
// page) and photographed (its first page, once per photo).
struct ExtraDocument {
  std::string name;
  std::string fodt;
  int pages = 1;
  std::vector<Spoil> spoils;
  std::vector<Photo> photos;
  // The kind and printed size of an expected line, by its text; nothing keeps
  // what the line's type size suggests.
  std::function<std::optional<LineMark>(const std::string& text)> mark;
  std::vector<std::string> blanks;  // labels of the typed blanks
  // A page set as a ruled table: its printed rows become one expected line per
  // cell, and its number cells are listed for an exact reading.
  bool ruled_table = false;
  std::vector<NumberCell> numbers;
  // An HTML document for LibreOffice's HTML import, in place of `fodt`.
  std::string html;
  // The printed lines are cut wherever their words stand apart (the cells of
  // a ruled form, the halves of a signature block) into one expected line each.
  bool cut_lines = false;
  // A block in two halves side by side that no rule parts (a signature
  // block typed in a table without borders): the left edge of its right
  // half, in points from the sheet's left. A printed row with a word
  // standing there after a wide white is one line for each half.
  std::optional<double> halves_at_pt;
  // Further entries of every page entry of the document: what a reader must
  // read back beyond the lines.
  nlohmann::json page_extra = nlohmann::json::object();
  // The ruled tables of a one-page document, top to bottom, every one ruled
  // between all its rows: the corpus finds each row's edges on the print.
  std::vector<TruthTable> tables;
  // The clean print is kept as a page of its own ("<name>-clean").
  bool clean_look = false;
};

// Office papers: a flat lease with a centred two-line title, centred
// section heads at body size and numbered clauses, and an application with
// a centred title over ragged prose (office_pages.cpp).
std::vector<ExtraDocument> office_documents();

// Ruled tables of numbers as invoices and lesson plans print them, upright
// and in landscape, and a leave request photographed close up under a dark
// vignette (office_numbers.cpp).
std::vector<ExtraDocument> number_documents();

// Accounting forms as an office prints them (the UPD and the TORG-12, each
// scanned and photographed twice) and a photo of two tables printed side by
// side (office_forms.cpp).
std::vector<ExtraDocument> form_documents();

// Papers sent every day: an act of services with a ruled table and a
// signature block in two columns, an order with numbered items under a
// hanging indent, a power of attorney in a sans serif face with typed blanks,
// and a business letter on a letterhead (office_papers.cpp).
std::vector<ExtraDocument> paper_documents();

// Every document of the source files above.
std::vector<ExtraDocument> more_documents();

// The table corpus: invoices and lesson tables laid out through LibreOffice's
// HTML import, one drawn at random per seed, each as a clean print, a desk
// scan and a phone photo (office_tables.cpp). A page's "set" says whether it
// is one to tune on ("tune") or one only to measure ("measure").
std::vector<ExtraDocument> table_documents();
// Raise it whenever the table documents or their looks change.
constexpr int TABLE_DOCUMENTS_VERSION = 2;

}  // namespace orvanta::corpus

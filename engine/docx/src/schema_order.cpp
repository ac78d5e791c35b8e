// Property elements at the place the WordprocessingML schema gives them.
// Word refuses a file whose property children are out of sequence, so every
// property goes through these helpers instead of a plain append.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "orvanta/docx/docx.hpp"

namespace orvanta::docx {

namespace {

using Seq = std::vector<std::string_view>;

// CT_PPrBase followed by the extra children of CT_PPr.
const Seq P_PR = {"w:pStyle", "w:keepNext", "w:keepLines", "w:pageBreakBefore", "w:framePr",
                  "w:widowControl", "w:numPr", "w:suppressLineNumbers", "w:pBdr", "w:shd",
                  "w:tabs", "w:suppressAutoHyphens", "w:kinsoku", "w:wordWrap",
                  "w:overflowPunct", "w:topLinePunct", "w:autoSpaceDE", "w:autoSpaceDN",
                  "w:bidi", "w:adjustRightInd", "w:snapToGrid", "w:spacing", "w:ind",
                  "w:contextualSpacing", "w:mirrorIndents", "w:suppressOverlap", "w:jc",
                  "w:textDirection", "w:textAlignment", "w:textboxTightWrap", "w:outlineLvl",
                  "w:divId", "w:cnfStyle", "w:rPr", "w:sectPr", "w:pPrChange"};

const Seq R_PR = {"w:rStyle", "w:rFonts", "w:b", "w:bCs", "w:i", "w:iCs", "w:caps",
                  "w:smallCaps", "w:strike", "w:dstrike", "w:outline", "w:shadow", "w:emboss",
                  "w:imprint", "w:noProof", "w:snapToGrid", "w:vanish", "w:webHidden",
                  "w:color", "w:spacing", "w:w", "w:kern", "w:position", "w:sz", "w:szCs",
                  "w:highlight", "w:u", "w:effect", "w:bdr", "w:shd", "w:fitText",
                  "w:vertAlign", "w:rtl", "w:cs", "w:em", "w:lang", "w:eastAsianLayout",
                  "w:specVanish", "w:oMath", "w:rPrChange"};

const Seq TBL_PR = {"w:tblStyle", "w:tblpPr", "w:tblOverlap", "w:bidiVisual",
                    "w:tblStyleRowBandSize", "w:tblStyleColBandSize", "w:tblW", "w:jc",
                    "w:tblCellSpacing", "w:tblInd", "w:tblBorders", "w:shd", "w:tblLayout",
                    "w:tblCellMar", "w:tblLook", "w:tblCaption", "w:tblDescription",
                    "w:tblPrChange"};

const Seq TC_PR = {"w:cnfStyle", "w:tcW", "w:gridSpan", "w:hMerge", "w:vMerge", "w:tcBorders",
                   "w:shd", "w:noWrap", "w:tcMar", "w:textDirection", "w:tcFitText",
                   "w:vAlign", "w:hideMark", "w:headers", "w:cellIns", "w:cellDel",
                   "w:cellMerge", "w:tcPrChange"};

// Header and footer references form one choice group at the start.
const Seq SECT_PR = {"w:headerReference", "w:footnotePr", "w:endnotePr", "w:type", "w:pgSz",
                     "w:pgMar", "w:paperSrc", "w:pgBorders", "w:lnNumType", "w:pgNumType",
                     "w:cols", "w:formProt", "w:vAlign", "w:noEndnote", "w:titlePg",
                     "w:textDirection", "w:bidi", "w:rtlGutter", "w:docGrid",
                     "w:printerSettings", "w:sectPrChange"};

const Seq BORDERS = {"w:top", "w:start", "w:left", "w:bottom", "w:end", "w:right",
                     "w:insideH", "w:insideV", "w:tl2br", "w:tr2bl"};

const Seq* sequence_of(std::string_view parent) {
  if (parent == "w:pPr") return &P_PR;
  if (parent == "w:rPr") return &R_PR;
  if (parent == "w:tblPr") return &TBL_PR;
  if (parent == "w:tcPr") return &TC_PR;
  if (parent == "w:sectPr") return &SECT_PR;
  if (parent == "w:tblBorders" || parent == "w:tcBorders" || parent == "w:tblCellMar" ||
      parent == "w:tcMar" || parent == "w:pBdr")
    return &BORDERS;
  return nullptr;  // w:trPr is a free choice; others: append
}

// Rank of a child name in the sequence; footer references rank with headers.
int rank(const Seq& seq, std::string_view name) {
  if (name == "w:footerReference") name = "w:headerReference";
  const auto it = std::find(seq.begin(), seq.end(), name);
  return it == seq.end() ? static_cast<int>(seq.size()) : static_cast<int>(it - seq.begin());
}

// The child before which an element of rank `r` goes: the first child whose
// rank is greater.
pugi::xml_node insertion_point(pugi::xml_node pr, const Seq& seq, int r,
                               pugi::xml_node skip = {}) {
  for (auto c = pr.first_child(); c; c = c.next_sibling()) {
    if (c == skip || c.type() != pugi::node_element) continue;
    if (rank(seq, c.name()) > r) return c;
  }
  return {};
}

}  // namespace

pugi::xml_node add_property(pugi::xml_node pr, const char* name) {
  const Seq* seq = sequence_of(pr.name());
  if (!seq) return pr.append_child(name);
  const auto before = insertion_point(pr, *seq, rank(*seq, name));
  return before ? pr.insert_child_before(name, before) : pr.append_child(name);
}

pugi::xml_node property(pugi::xml_node pr, const char* name) {
  if (auto c = pr.child(name)) return c;
  return add_property(pr, name);
}

void place_property(pugi::xml_node pr, pugi::xml_node child) {
  const Seq* seq = sequence_of(pr.name());
  if (!seq || child.parent() != pr) return;
  const int r = rank(*seq, child.name());
  // Keep the element where it is when its neighbours already agree.
  const auto before = insertion_point(pr, *seq, r, child);
  if (before)
    pr.insert_move_before(child, before);
  else
    pr.append_move(child);
}

int remove_children(pugi::xml_node parent, const char* name) {
  int n = 0;
  while (auto c = parent.child(name)) {
    parent.remove_child(c);
    ++n;
  }
  return n;
}

pugi::xml_node properties_of(pugi::xml_node element) {
  const std::string_view n = element.name();
  const char* pr = nullptr;
  if (n == "w:p") pr = "w:pPr";
  else if (n == "w:r") pr = "w:rPr";
  else if (n == "w:tbl") pr = "w:tblPr";
  else if (n == "w:tc") pr = "w:tcPr";
  else if (n == "w:tr") pr = "w:trPr";
  else throw DocxError(std::string("no properties element for ") + element.name());
  if (auto c = element.child(pr)) return c;
  // w:trPr follows an optional w:tblPrEx; the others come first.
  if (n == "w:tr") {
    if (auto ex = element.child("w:tblPrEx")) return element.insert_child_after(pr, ex);
  }
  return element.prepend_child(pr);
}

}  // namespace orvanta::docx

// The resolution Tesseract is told for a page. A page's resolution is what
// its source states: a PDF page's render, or a picture file taken at the
// working resolution. A phone photo states none, and the working resolution
// may then be twice what its letters show: Tesseract, told that its text is
// half its real size, reads it worse than when left to judge the picture
// itself. Where the page's letters plainly show a coarser page, Tesseract
// is told the lowest resolution it believes, as it takes for a picture
// that states none, at the size the picture's file holds it (a small
// picture enlarged by half is told half again as much): told even the
// resolution the letters show, it read a photographed waybill's field
// labels, set apart from their text on underlines, as fragments ("6щик"
// for "Поставщик") and lost its title and headings. Otherwise it is told
// the page's own.
#pragma once

namespace orvanta::pagemind {

// Pixels per inch of a page whose letters are `char_h` pixels high, as body
// type of 10 to 12 points shows it: the test of a coarser page.
constexpr double TYPE_DPI_PER_CHAR_PX = 15.0;
// The page's own resolution stands unless its letters show less than this
// share of it: telling Tesseract less than the truth costs little, telling
// it more costs much.
constexpr double COARSE_PAGE_SHARE = 0.75;
// Tesseract's lowest resolution of a page's text it believes.
constexpr int TOLD_DPI_MIN = 70;

// The resolution to tell Tesseract for a page of resolution `dpi` (the
// working resolution, scaled with the picture) whose letters are `char_h`
// pixels high (0 or less: not known).
int _told_dpi(int dpi, double char_h);

}  // namespace orvanta::pagemind

// The resolution Tesseract is told for a page. A page's resolution is what
// its source states: a PDF page's render, or a picture file taken at the
// working resolution. A camera's photo has no resolution of its own: how
// many pixels an inch of the paper holds depends on how far the camera
// stood. Tesseract, told any real resolution for it (even the one its lines
// show), reads it worse than when left to judge the picture from the lines
// it finds, as it does for a picture that states none: a photographed
// waybill's field labels came out as fragments ("6щик" for "Поставщик"). So
// a camera's photo is told the lowest resolution Tesseract believes, which
// leaves the judging to it. For any other page, where its letters plainly
// show a coarser page than its resolution, Tesseract is told the
// resolution they show; otherwise the page's own.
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

// The resolution a camera's photo is told, worked at `dpi`: Tesseract's
// lowest, for the picture at the size its file holds it (a small photo
// enlarged by half is told half again as much).
int _camera_told_dpi(int dpi);

}  // namespace orvanta::pagemind

// The column that numbers a table's rows, as the first column of an invoice
// does ("1", "2", "3" down the goods). Its cells are the smallest text of the
// table: a lone "1" is read as a bar and dropped, a "3" as "з", an "8" as
// "g" or "В", each read alone with nothing around it to tell a digit by.
// The run of the numbers read about them tells which number stands there.
#pragma once

#include <opencv2/core/mat.hpp>

#include "tables/table_fill.hpp"

namespace orvanta::pagemind {

// In each column whose cells read at least three whole numbers that count
// up by one row by row from one (the row's number less its place the same
// for each, the first of them 1 or 2; two under a head "№", or one of one or
// two letters and marks that begins like it, "М Q" or "Ne"),
// a cell within that run or next to its ends holds the number its place
// gives where its reading holds no digit: empty over ink of a character's
// size in a cell ruled on its four sides, or one or two marks or letters
// ("з", "g", ": т"; not "№" or a dash). Numbers read otherwise, and numbers below 1,
// are left as read.
// The row that numbers the columns under an invoice's head ("1" … "10")
// likewise: in a row whose cells read nothing but whole numbers of one or
// two digits and one or two marks or letters (or a number of one or two
// digits with one or two marks beside it, "5)" or "2 ."), at least four of the numbers
// counting up by one column by column from one, a cell within that run or
// next to its ends that breaks the count holds the number its place gives,
// a number misread as another included (the row holds nothing else); one
// empty over ink in a cell ruled on its four sides too.
void _number_rows(GridCells& cells, const GridEdges& grid, const cv::Mat& ink_mask, double char_h, int dpi,
                  const cv::Mat& page = {});

}  // namespace orvanta::pagemind

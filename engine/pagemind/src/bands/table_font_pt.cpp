// The cell type size of the tables of a positioned page.
#include "bands/bands.hpp"

namespace orvanta::pagemind {

double _table_font_pt(std::optional<double> body_pt) {
  if (!body_pt) return 12.0;
  const double b = *body_pt;
  return (b >= 12 && b <= 14) ? b : 12.0;  // NaN fails both tests
}

}  // namespace orvanta::pagemind

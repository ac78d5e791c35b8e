#include "reflow/band_fonts.hpp"

#include <algorithm>

#include "orvanta/layout/constants.hpp"
#include "orvanta/layout/text.hpp"
#include "positioned/size_common.hpp"
#include "reflow/prepare_fonts.hpp"

namespace orvanta::pagemind {

void _bands_standardize_fonts(ExportContext& ctx, std::vector<LayoutPage>& pages) {
  for (auto& page : pages) {
    if (page.text_layer) continue;
    _flow_prepare_fonts(ctx, page);
    const auto paras = detail::text_paragraphs(page);
    if (static_cast<int>(paras.size()) < detail::UNIFY_MIN_PARAS) continue;
    std::vector<std::pair<double, double>> votes;
    for (const auto& p : paras)
      votes.emplace_back(p->font_pt, static_cast<double>(text::length(p->text)));
    const double body = detail::dominant_size(votes);
    if (body <= 0.0) continue;
    const double factor = detail::BAND_BODY_PT / body;
    for (const auto& p : paras) {
      if (!p->font_pt0) p->font_pt0 = p->font_pt;
      if (detail::word_count(p->text) >= 8) {
        p->font_pt = detail::BAND_BODY_PT;
      } else {
        const double scaled = std::min(p->font_pt * factor, detail::BAND_BODY_PT * detail::BAND_HEAD_MAX_K);
        p->font_pt = scaled > MIN_FONT_PT ? scaled : static_cast<double>(MIN_FONT_PT);
      }
      p->font_unified = true;
    }
  }
}

}  // namespace orvanta::pagemind

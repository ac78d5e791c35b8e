#include "reflow/prepare_fonts.hpp"

#include <algorithm>

#include "orvanta/layout/constants.hpp"
#include "positioned/body_snap.hpp"
#include "positioned/size_common.hpp"

namespace orvanta::pagemind {

void _flow_prepare_fonts(ExportContext& ctx, LayoutPage& page) {
  // A repeated preparation would snap the page's lines back up and scale the
  // lines outside the snap band once more.
  const auto paras = detail::text_paragraphs(page);
  if (!paras.empty() && std::all_of(paras.begin(), paras.end(), [&](const ParagraphPtr& p) {
        return ctx.flow_prepared.count(p) > 0;
      }))
    return;
  ctx.flow_prepared.insert(paras.begin(), paras.end());
  _normalize_paragraph_fonts(page);
  if (paras.empty() || page.doc_normalized) return;
  std::vector<double> sizes;
  sizes.reserve(paras.size());
  for (const auto& p : paras) sizes.push_back(p->font_pt);
  const double body = detail::median(sizes);
  if (!(body > 22.0)) return;
  const double factor = 12.0 / body;
  page.type_scale = factor;
  for (const auto& p : paras) {
    const double scaled = p->font_pt * factor;
    p->font_pt = scaled > MIN_FONT_PT ? scaled : static_cast<double>(MIN_FONT_PT);
  }
}

}  // namespace orvanta::pagemind

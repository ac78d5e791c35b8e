/*
 * Hands callers a table with ABI version 1 and a pointer to a forwarding wrapper around the grid
 * detection; being static, it is never freed.
 */
#include "orvanta/ruleframe/ruleframe.hpp"

namespace {

std::optional<orvanta::ruleframe::GridGeometry> detect(orvanta::docbase::Page& page, int min_rows, int min_cols,
                                                       double min_page_frac) {
  return orvanta::ruleframe::detect_form_grid(page, min_rows, min_cols, min_page_frac);
}

}  // namespace

extern "C" const orvanta::ruleframe::RuleframeApi* orvanta_ruleframe_api() {
  static const orvanta::ruleframe::RuleframeApi api{1, &detect};
  return &api;
}

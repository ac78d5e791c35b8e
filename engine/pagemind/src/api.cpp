#include "orvanta/layout/helpers.hpp"
#include "orvanta/pagemind/pagemind.hpp"

namespace orvanta::pagemind {
namespace {

LayoutPage placeholder(int page_number, const std::string& note, int w, int h, int dpi) {
  return orvanta::placeholder_page(page_number, note, w, h, dpi);
}

std::string preview_text(const std::vector<LayoutPage>& pages) { return orvanta::layout_to_preview_text(pages); }

}  // namespace
}  // namespace orvanta::pagemind

extern "C" const orvanta::pagemind::PagemindApi* orvanta_pagemind_api() {
  using namespace orvanta::pagemind;
  static const PagemindApi api{
      2,
      /*page_slots=*/nullptr,
      /*page_pool_submit=*/nullptr,
      /*inflight_acquire=*/nullptr,
      /*inflight_release=*/nullptr,
      /*recognize_layout=*/nullptr,
      &placeholder,
      /*normalize_document=*/nullptr,
      /*layout_to_docx=*/nullptr,
      /*layout_tables_to_xlsx=*/nullptr,
      &preview_text,
  };
  return &api;
}

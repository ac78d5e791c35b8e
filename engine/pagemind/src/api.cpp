#include "orvanta/layout/helpers.hpp"
#include "orvanta/pagemind/pagemind.hpp"

#include "driver/page_pool.hpp"
#include "driver/recognize_layout.hpp"
#include "positioned/normalize_document.hpp"
#include "writer/writer.hpp"

namespace orvanta::pagemind {
namespace {

int page_slots_entry() { return page_slots(); }

PoolFuturePtr page_pool_submit_entry(int priority, PoolTask task) {
  return _page_pool().submit(priority, std::move(task));
}

void inflight_acquire_entry() { detail::INFLIGHT().acquire(); }
void inflight_release_entry() { detail::INFLIGHT().release(); }

LayoutPage placeholder(int page_number, const std::string& note, int w, int h, int dpi) {
  return orvanta::placeholder_page(page_number, note, w, h, dpi);
}

void to_docx(const std::vector<LayoutPage>& pages, const std::string& path) { layout_to_docx(pages, path); }

int tables_to_xlsx(const std::vector<LayoutPage>& pages, const std::string& path) {
  return layout_tables_to_xlsx(pages, path);
}

std::string preview_text(const std::vector<LayoutPage>& pages) { return orvanta::layout_to_preview_text(pages); }

}  // namespace
}  // namespace orvanta::pagemind

extern "C" const orvanta::pagemind::PagemindApi* orvanta_pagemind_api() {
  using namespace orvanta::pagemind;
  static const PagemindApi api{
      2,
      &page_slots_entry,
      &page_pool_submit_entry,
      &inflight_acquire_entry,
      &inflight_release_entry,
      &recognize_layout,
      &placeholder,
      &_normalize_document,
      &to_docx,
      &tables_to_xlsx,
      &preview_text,
  };
  return &api;
}

// The copy of a document that one export works on: the writers take running
// lines out of the pages, move pictures into cells and restyle paragraphs, and
// none of that may reach the caller's records.
#include <unordered_map>

#include "writer/writer.hpp"

namespace orvanta::pagemind {
namespace {

class Copier {
 public:
  ParagraphPtr operator()(const ParagraphPtr& p) { return once(p, paras_); }
  PicturePtr operator()(const PicturePtr& p) { return once(p, pics_); }
  FormTablePtr operator()(const FormTablePtr& p) { return once(p, forms_); }
  TablePtr operator()(const TablePtr& p) {
    if (!p) return p;
    if (auto it = tables_.find(p.get()); it != tables_.end()) return it->second;
    auto c = std::make_shared<Table>(*p);
    tables_.emplace(p.get(), c);
    if (c->cell_pics)
      for (auto& cp : *c->cell_pics) cp.picture = (*this)(cp.picture);
    if (c->cell_paras)
      for (auto& [key, list] : *c->cell_paras)
        for (auto& para : list) para = (*this)(para);
    return c;
  }
  Element operator()(const Element& e) {
    return std::visit([this](const auto& p) -> Element { return (*this)(p); }, e);
  }

 private:
  template <class T>
  std::shared_ptr<T> once(const std::shared_ptr<T>& p,
                          std::unordered_map<const T*, std::shared_ptr<T>>& seen) {
    if (!p) return p;
    if (auto it = seen.find(p.get()); it != seen.end()) return it->second;
    auto c = std::make_shared<T>(*p);  // a cv::Mat copy shares the pixels
    seen.emplace(p.get(), c);
    return c;
  }
  std::unordered_map<const Paragraph*, ParagraphPtr> paras_;
  std::unordered_map<const Picture*, PicturePtr> pics_;
  std::unordered_map<const FormTable*, FormTablePtr> forms_;
  std::unordered_map<const Table*, TablePtr> tables_;
};

}  // namespace

std::vector<LayoutPage> _copy_pages(const std::vector<LayoutPage>& pages) {
  Copier copy;
  std::vector<LayoutPage> out;
  out.reserve(pages.size());
  for (const auto& page : pages) {
    LayoutPage c = page;
    for (auto& e : c.elements) e = copy(e);
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace orvanta::pagemind

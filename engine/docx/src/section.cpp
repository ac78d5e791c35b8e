// Sections: page size, orientation, margins, headers and footers.
#include <string>

#include "internal.hpp"

namespace orvanta::docx {

namespace {

// Reads and writes one section's page geometry and finds or creates its default header and footer.
// The setters fetch w:pgSz or w:pgMar through property() and overwrite attributes in place; the
// getters read the same attributes back and give 0 when the element or attribute is absent.
// header() and footer() share header_footer(), which follows an existing reference to its part, or
// builds a new part, its relationship and the reference together.
void set_attr(pugi::xml_node e, const char* name, long v) {
  auto a = e.attribute(name);
  if (!a) a = e.append_attribute(name);
  a.set_value(std::to_string(v).c_str());
}

const char* ref_name(bool header) { return header ? "w:headerReference" : "w:footerReference"; }

pugi::xml_node default_ref(pugi::xml_node sect, bool header) {
  // A section can hold several references of the same kind, told apart by w:type. One with no type
  // counts as the default; other types, such as "first" or "even", are passed over.
  for (auto r = sect.child(ref_name(header)); r; r = r.next_sibling(ref_name(header))) {
    const std::string_view t = r.attribute("w:type").value();
    if (t.empty() || t == "default") return r;
  }
  return {};
}

}  // namespace

void Section::set_page_size_twips(long width, long height) {
  auto sz = property(s_, "w:pgSz");
  set_attr(sz, "w:w", width);
  set_attr(sz, "w:h", height);
}

long Section::page_width_twips() const { return s_.child("w:pgSz").attribute("w:w").as_llong(); }
long Section::page_height_twips() const { return s_.child("w:pgSz").attribute("w:h").as_llong(); }

void Section::set_orientation(std::string_view orient) {
  auto sz = property(s_, "w:pgSz");
  // Portrait is stored as the absence of the attribute, so anything but "landscape" gives
  // portrait. Width and height are not swapped here; the caller sets them to match.
  sz.remove_attribute("w:orient");
  if (orient == "landscape") sz.append_attribute("w:orient") = "landscape";
}

void Section::set_margins_twips(long top, long right, long bottom, long left) {
  auto m = property(s_, "w:pgMar");
  set_attr(m, "w:top", top);
  set_attr(m, "w:right", right);
  set_attr(m, "w:bottom", bottom);
  set_attr(m, "w:left", left);
  // These three are filled in only when missing, so distances set earlier through
  // set_header_footer_distance_twips survive a change of margins.
  for (const char* a : {"w:header", "w:footer", "w:gutter"})
    if (!m.attribute(a)) set_attr(m, a, std::string_view(a) == "w:gutter" ? 0 : 709);
}

void Section::set_header_footer_distance_twips(long header, long footer) {
  auto m = property(s_, "w:pgMar");
  set_attr(m, "w:header", header);
  set_attr(m, "w:footer", footer);
}

long Section::left_margin_twips() const { return s_.child("w:pgMar").attribute("w:left").as_llong(); }
long Section::right_margin_twips() const {
  return s_.child("w:pgMar").attribute("w:right").as_llong();
}

bool Section::has_header() const { return bool(default_ref(s_, true)); }
bool Section::has_footer() const { return bool(default_ref(s_, false)); }

Container Section::header() { return header_footer(true); }
Container Section::footer() { return header_footer(false); }

Container Section::header_footer(bool header) {
  auto& impl = *doc_->impl_;
  auto& main = impl.main();
  const char* root_name = header ? "w:hdr" : "w:ftr";
  if (auto ref = default_ref(s_, header)) {
    const std::string_view rid = ref.attribute("r:id").value();
    for (const auto& rel : main.rels) {
      if (rel.id != rid) continue;
      // Relationship targets are relative to the word folder, while parts are looked up by their
      // full package name.
      auto& part = impl.part("word/" + rel.target);
      return Container(doc_, part.xml.child(root_name));
    }
    throw DocxError("a section refers to a missing header or footer");
  }
  const int n = header ? ++impl.headers : ++impl.footers;
  const std::string file = std::string(header ? "header" : "footer") + std::to_string(n) + ".xml";
  auto part = std::make_unique<XmlPart>();
  part->name = "word/" + file;
  part->content_type = std::string("application/vnd.openxmlformats-officedocument.wordprocessingml.") +
                       (header ? "header+xml" : "footer+xml");
  auto root = part->xml.append_child(root_name);
  declare_namespaces(root);
  // The new root starts with one empty paragraph, so callers can take the first paragraph straight
  // away.
  root.append_child("w:p");
  const std::string rid = main.add_rel(header ? RT_HEADER : RT_FOOTER, file);
  auto ref = add_property(s_, ref_name(header));
  ref.append_attribute("w:type") = "default";
  ref.append_attribute("r:id") = rid.c_str();
  // The local pointer is empty after the move, so the part is reached through the list from here
  // on.
  impl.parts.push_back(std::move(part));
  return Container(doc_, impl.parts.back()->xml.child(root_name));
}

}  // namespace orvanta::docx

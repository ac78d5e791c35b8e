// Internals of the DOCX writer: the parts of a package and the built-in template.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "orvanta/docx/docx.hpp"

namespace orvanta::docx {

inline constexpr const char* REL_NS =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* RT_IMAGE =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
inline constexpr const char* RT_HEADER =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header";
inline constexpr const char* RT_FOOTER =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer";

struct Relationship {
  std::string id;
  std::string type;
  std::string target;  // relative to the part's folder
};

// One XML part of the package with its own relationships.
struct XmlPart {
  std::string name;          // "word/document.xml"
  std::string content_type;  // for the [Content_Types].xml override
  pugi::xml_document xml;
  std::vector<Relationship> rels;
  int next_rel = 1;

  std::string add_rel(const std::string& type, const std::string& target);
};

struct BinaryPart {
  std::string name;  // "word/media/image1.png"
  std::vector<std::uint8_t> data;
};

struct Document::Impl {
  std::vector<std::unique_ptr<XmlPart>> parts;  // [0] is word/document.xml
  std::vector<BinaryPart> media;
  int headers = 0;
  int footers = 0;
  int drawing_id = 0;

  XmlPart& main() { return *parts[0]; }
  XmlPart& part(const std::string& name);
  XmlPart* part_of(pugi::xml_node node);
};

// Namespace declarations every WordprocessingML root element carries.
void declare_namespaces(pugi::xml_node root);

// The template's parts, as XML text.
std::string template_document_xml();
std::string template_styles_xml();
std::string template_numbering_xml();
std::string template_settings_xml();
std::string template_font_table_xml();
std::string template_core_xml();
std::string template_app_xml();

}  // namespace orvanta::docx

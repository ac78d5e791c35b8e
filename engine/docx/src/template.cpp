// The built-in blank document: an A4 page, a Times New Roman 12 pt body, the
// heading, table and list styles the writers name, and the numbering behind
// the two list styles.
#include "internal.hpp"

namespace orvanta::docx {

namespace {

// Builds, as strings, the XML parts a blank document starts from: body, styles, numbering,
// settings, fonts and properties. The parts are tied together by ids that have to be kept in step
// by hand: each list style names a w:numId, which template_numbering_xml maps to an abstract list,
// and w:basedOn names a style defined in the same string. The functions share only constants, so
// they can be called in any order. Each result opens with XML_DECL, and the WordprocessingML parts
// then add NS_ATTRS to their root element.
constexpr const char* XML_DECL = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

// Each piece begins with a space so the text can directly follow a tag name. The prefixes match
// those in declare_namespaces, and a prefix added to one belongs in the other too.
constexpr const char* NS_ATTRS =
    R"( xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
    R"( xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing")"
    R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
    R"( xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture")";

// Sizes are in half-points and spacing is in twips: heading_style(1, 32, 360) gives 16 pt text
// with 18 pt above it and 6 pt below. Outline levels count from 0, so heading 1 is written as
// level 0. w:keepNext holds a heading on the same page as the paragraph after it.
std::string heading_style(int level, int half_points, int before) {
  const std::string n = std::to_string(level);
  return R"(<w:style w:type="paragraph" w:styleId="Heading)" + n + R"(">)" +
         R"(<w:name w:val="heading )" + n + R"("/><w:basedOn w:val="Normal"/>)" +
         R"(<w:next w:val="Normal"/><w:uiPriority w:val="9"/><w:qFormat/>)" +
         R"(<w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before=")" + std::to_string(before) +
         R"(" w:after="120"/><w:outlineLvl w:val=")" + std::to_string(level - 1) +
         R"("/></w:pPr><w:rPr><w:b/><w:bCs/><w:sz w:val=")" + std::to_string(half_points) +
         R"("/><w:szCs w:val=")" + std::to_string(half_points) + R"("/></w:rPr></w:style>)";
}

// The side becomes the element's name. Border widths are in eighths of a point, so 4 draws a line
// of half a point.
std::string single_border(const char* side) {
  return std::string("<w:") + side +
         R"( w:val="single" w:sz="4" w:space="0" w:color="auto"/>)";
}

}  // namespace

// Serves parts built as a node tree, such as a new header or footer. It appends without looking
// for existing declarations, so it must run once on a fresh root; a second call would repeat the
// attributes and make the XML ill-formed.
void declare_namespaces(pugi::xml_node root) {
  root.append_attribute("xmlns:w") = W_NS;
  root.append_attribute("xmlns:r") = REL_NS;
  root.append_attribute("xmlns:wp") =
      "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
  root.append_attribute("xmlns:a") = "http://schemas.openxmlformats.org/drawingml/2006/main";
  root.append_attribute("xmlns:pic") = "http://schemas.openxmlformats.org/drawingml/2006/picture";
}

std::string template_document_xml() {
  // The body holds only its section properties, and w:sectPr has to remain its last child. The
  // page is 11906 by 16838 twips, which is 210 by 297 mm, and the side margins of 1138 leave 11906
  // - 2 * 1138 = 9630 twips for text.
  return std::string(XML_DECL) + "<w:document" + NS_ATTRS + "><w:body>" +
         R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/>)"
         R"(<w:pgMar w:top="1134" w:right="1138" w:bottom="1134" w:left="1138" w:header="709" w:footer="709" w:gutter="0"/>)"
         R"(<w:cols w:space="708"/><w:docGrid w:linePitch="360"/></w:sectPr>)"
         "</w:body></w:document>";
}

std::string template_styles_xml() {
  std::string s = std::string(XML_DECL) + "<w:styles" + NS_ATTRS + ">";
  // These defaults sit beneath every style. The size of 24 half-points is 12 pt, and a line value
  // of 240 with the "auto" rule means single spacing.
  s += R"(<w:docDefaults><w:rPrDefault><w:rPr>)"
       R"(<w:rFonts w:ascii="Times New Roman" w:eastAsia="Times New Roman" w:hAnsi="Times New Roman" w:cs="Times New Roman"/>)"
       R"(<w:sz w:val="24"/><w:szCs w:val="24"/><w:lang w:val="ru-RU" w:eastAsia="en-US" w:bidi="ar-SA"/>)"
       R"(</w:rPr></w:rPrDefault><w:pPrDefault><w:pPr>)"
       R"(<w:spacing w:after="0" w:line="240" w:lineRule="auto"/>)"
       R"(</w:pPr></w:pPrDefault></w:docDefaults>)";
  // w:default marks the style used when content names none; there is one for each of the four
  // style types.
  s += R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal">)"
       R"(<w:name w:val="Normal"/><w:qFormat/></w:style>)";
  s += R"(<w:style w:type="character" w:default="1" w:styleId="DefaultParagraphFont">)"
       R"(<w:name w:val="Default Paragraph Font"/><w:uiPriority w:val="1"/><w:semiHidden/><w:unhideWhenUsed/></w:style>)";
  // Cells get 108 twips, or 5.4 pt, of padding left and right and none above or below. TableGrid
  // is based on this style and inherits the padding.
  s += R"(<w:style w:type="table" w:default="1" w:styleId="TableNormal">)"
       R"(<w:name w:val="Normal Table"/><w:uiPriority w:val="99"/><w:semiHidden/><w:unhideWhenUsed/>)"
       R"(<w:tblPr><w:tblInd w:w="0" w:type="dxa"/><w:tblCellMar>)"
       R"(<w:top w:w="0" w:type="dxa"/><w:left w:w="108" w:type="dxa"/>)"
       R"(<w:bottom w:w="0" w:type="dxa"/><w:right w:w="108" w:type="dxa"/>)"
       R"(</w:tblCellMar></w:tblPr></w:style>)";
  s += R"(<w:style w:type="numbering" w:default="1" w:styleId="NoList">)"
       R"(<w:name w:val="No List"/><w:uiPriority w:val="99"/><w:semiHidden/><w:unhideWhenUsed/></w:style>)";
  // Headings are 16, 14 and 13 pt, with 18, 12 and 12 pt of space above.
  s += heading_style(1, 32, 360);
  s += heading_style(2, 28, 240);
  s += heading_style(3, 26, 240);
  s += R"(<w:style w:type="table" w:styleId="TableGrid">)"
       R"(<w:name w:val="Table Grid"/><w:basedOn w:val="TableNormal"/><w:uiPriority w:val="39"/>)"
       R"(<w:tblPr><w:tblBorders>)";
  // The sides follow the order the schema fixes for the children of w:tblBorders.
  for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
    s += single_border(side);
  s += R"(</w:tblBorders></w:tblPr></w:style>)";
  // w:numId 1 leads to abstract list 0, the bullets. Equal left and hanging indents of 360 twips
  // put the marker at the margin and the text 18 pt in, the same figures as level 0 of the list
  // itself.
  s += R"(<w:style w:type="paragraph" w:styleId="ListBullet">)"
       R"(<w:name w:val="List Bullet"/><w:basedOn w:val="Normal"/><w:uiPriority w:val="99"/><w:unhideWhenUsed/>)"
       R"(<w:pPr><w:numPr><w:numId w:val="1"/></w:numPr><w:ind w:left="360" w:hanging="360"/></w:pPr></w:style>)";
  // w:numId 3 leads to abstract list 2, the dashes. The numbers do not follow the order of the
  // styles here, so check them against the w:num entries in template_numbering_xml.
  s += R"(<w:style w:type="paragraph" w:styleId="ListDash">)"
       R"(<w:name w:val="List Dash"/><w:basedOn w:val="Normal"/><w:uiPriority w:val="99"/><w:unhideWhenUsed/>)"
       R"(<w:pPr><w:numPr><w:numId w:val="3"/></w:numPr><w:ind w:left="360" w:hanging="360"/></w:pPr></w:style>)";
  s += R"(<w:style w:type="paragraph" w:styleId="ListEmDash">)"
       R"(<w:name w:val="List Em Dash"/><w:basedOn w:val="Normal"/><w:uiPriority w:val="99"/><w:unhideWhenUsed/>)"
       R"(<w:pPr><w:numPr><w:numId w:val="4"/></w:numPr><w:ind w:left="360" w:hanging="360"/></w:pPr></w:style>)";
  s += R"(<w:style w:type="paragraph" w:styleId="ListNumber">)"
       R"(<w:name w:val="List Number"/><w:basedOn w:val="Normal"/><w:uiPriority w:val="99"/><w:unhideWhenUsed/>)"
       R"(<w:pPr><w:numPr><w:numId w:val="2"/></w:numPr><w:ind w:left="360" w:hanging="360"/></w:pPr></w:style>)";
  // The tab stops centre text at 4819 twips and right-align it at 9638, twice that distance.
  s += R"(<w:style w:type="paragraph" w:styleId="Header">)"
       R"(<w:name w:val="header"/><w:basedOn w:val="Normal"/><w:uiPriority w:val="99"/><w:unhideWhenUsed/>)"
       R"(<w:pPr><w:tabs><w:tab w:val="center" w:pos="4819"/><w:tab w:val="right" w:pos="9638"/></w:tabs></w:pPr></w:style>)";
  s += R"(<w:style w:type="paragraph" w:styleId="Footer">)"
       R"(<w:name w:val="footer"/><w:basedOn w:val="Normal"/><w:uiPriority w:val="99"/><w:unhideWhenUsed/>)"
       R"(<w:pPr><w:tabs><w:tab w:val="center" w:pos="4819"/><w:tab w:val="right" w:pos="9638"/></w:tabs></w:pPr></w:style>)";
  s += "</w:styles>";
  return s;
}

std::string template_numbering_xml() {
  std::string s = std::string(XML_DECL) + "<w:numbering" + NS_ATTRS + ">";
  // 0: bullets, 1: decimal numbers, 2: dashes, 3: em dashes; one level each
  // is what the styles use, the deeper levels keep nested lists readable.
  for (int a = 0; a < 4; ++a) {
    s += R"(<w:abstractNum w:abstractNumId=")" + std::to_string(a) +
         R"("><w:multiLevelType w:val="hybridMultilevel"/>)";
    for (int lvl = 0; lvl < 3; ++lvl) {
      // Each level moves in by 360 twips: text starts at 360, 720 and 1080, and the hanging indent
      // puts the markers at 0, 360 and 720.
      const int left = 360 * (lvl + 1);
      s += R"(<w:lvl w:ilvl=")" + std::to_string(lvl) + R"("><w:start w:val="1"/>)";
      if (a == 0) {
        s += R"(<w:numFmt w:val="bullet"/><w:lvlText w:val="•"/>)";
      } else if (a == 2) {
        s += R"(<w:numFmt w:val="bullet"/><w:lvlText w:val="–"/>)";
      } else if (a == 3) {
        s += R"(<w:numFmt w:val="bullet"/><w:lvlText w:val="—"/>)";
      } else {
        // The placeholder is %1 on level 0 and %2 on level 1, so a nested item shows only its own
        // number, "1." and not "1.1.".
        s += R"(<w:numFmt w:val="decimal"/><w:lvlText w:val="%)" + std::to_string(lvl + 1) +
             R"(."/>)";
      }
      s += R"(<w:lvlJc w:val="left"/><w:pPr><w:ind w:left=")" + std::to_string(left) +
           R"(" w:hanging="360"/></w:pPr></w:lvl>)";
    }
    s += "</w:abstractNum>";
  }
  // Each w:numId is its abstract id plus one, because numId 0 is reserved in the format for no
  // numbering. The schema wants all w:abstractNum elements ahead of the first w:num, so these come
  // after the loop.
  s += R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>)"
       R"(<w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>)"
       R"(<w:num w:numId="3"><w:abstractNumId w:val="2"/></w:num>)"
       R"(<w:num w:numId="4"><w:abstractNumId w:val="3"/></w:num>)";
  s += "</w:numbering>";
  return s;
}

std::string template_settings_xml() {
  // Without a compatibilityMode setting, Word opens the file in compatibility mode with older
  // layout rules.
  return std::string(XML_DECL) + "<w:settings" + NS_ATTRS + ">" +
         R"(<w:defaultTabStop w:val="708"/><w:characterSpacingControl w:val="doNotCompress"/>)"
         R"(<w:compat><w:compatSetting w:name="compatibilityMode" w:uri="http://schemas.microsoft.com/office/word" w:val="15"/></w:compat>)"
         "</w:settings>";
}

std::string template_font_table_xml() {
  return std::string(XML_DECL) + "<w:fonts" + NS_ATTRS + ">" +
         R"(<w:font w:name="Times New Roman"><w:panose1 w:val="02020603050405020304"/>)"
         R"(<w:charset w:val="CC"/><w:family w:val="roman"/><w:pitch w:val="variable"/></w:font>)"
         "</w:fonts>";
}

// Core properties use their own vocabularies, so this root declares its namespaces itself instead
// of taking NS_ATTRS. The title is present but empty.
std::string template_core_xml() {
  return std::string(XML_DECL) +
         R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties")"
         R"( xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/")"
         R"( xmlns:dcmitype="http://purl.org/dc/dcmitype/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)"
         R"(<dc:title></dc:title><dc:creator>Orvanta</dc:creator></cp:coreProperties>)";
}

std::string template_app_xml() {
  return std::string(XML_DECL) +
         R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties")"
         R"( xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">)"
         R"(<Application>Orvanta</Application></Properties>)";
}

}  // namespace orvanta::docx

// Builds the scan-like page corpus that recognition tests and benchmarks read:
// LibreOffice documents in six layouts (one-column prose, two columns of
// paragraphs, a ruled table under one title cell, a form with typed blanks, a
// three-page report, a contract with numbered clauses and bulleted lists), the
// first five set in real Russian prose from Debian's own Russian
// documentation, and the documents of the other source files of this folder
// (corpus_kit.hpp), printed to PDF, rendered at 300 dpi and spoilt like a desk
// scan (skew, blur, noise, one JPEG copy; the contract and some others also as
// phone photos), with the expected text of every page. With --tables it
// builds the table corpus instead: the invoices and lesson tables of
// office_tables.cpp, each as a clean print, a desk scan and a phone photo,
// with every cell of their tables.
//
//   pagemind_scan_corpus [--tables] <folder>
//
// The folder receives the page pictures, beside each page its truth
// (<page>.json: the expected lines and tables, and its looks, each with the
// map from the clean page's pixels into its own), report.pdf (the report as
// a scanned PDF) and corpus.json, one entry per picture. A folder whose
// corpus.json bears this version's stamp is left as it is; callers running
// at the same time wait for one another on a lock file.
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "../tests/support/pdf_rules.hpp"
#include "../tests/support/scanned_pdf.hpp"
#include "corpus_kit.hpp"
#include "orvanta/docbase/pdf.hpp"
#include "orvanta/docbase/process.hpp"
#include "orvanta/layout/text.hpp"

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace orvanta;
using corpus::ExtraDocument;
using corpus::fodt;
using corpus::para;
using corpus::Photo;
using corpus::Spoil;

namespace {

// Raise it whenever the documents, the spoiling or the expected text change.
constexpr int CORPUS_VERSION = 10;
constexpr int DPI = 300;
constexpr const char* MAN_PAGE = "/usr/share/man/ru/man1/man.1.gz";     // package man-db
constexpr const char* GPG_HELP = "/usr/share/gnupg/help.ru.txt";       // package gnupg-l10n
constexpr double COLUMN_GAP_CM = 0.45;  // the two-column page's gutter (53 px at 300 dpi)

// ---------------------------------------------------------------- prose

bool is_cyrillic(char32_t c) { return (c >= 0x400 && c <= 0x4FF); }

// A paragraph of running Russian prose: long, ends a sentence, mostly
// Cyrillic letters, no command syntax or addresses.
bool is_prose(const std::string& p) {
  if (text::length(p) < 60) return false;
  if (p.find_first_of("<>`^~=*|[]{}\\#@\t") != std::string::npos) return false;
  if (p.back() != '.' && p.back() != '!') return false;
  size_t letters = 0, cyr = 0;
  for (char32_t c : text::to_u32(p)) {
    if (!text::is_letter(c)) continue;
    ++letters;
    if (is_cyrillic(c)) ++cyr;
  }
  if (letters == 0 || cyr < 0.85 * double(letters)) return false;
  // Lists of one-letter keys ("N  сменить имя. C  ...") are not prose.
  int single = 0;
  for (const auto& w : text::split_ws(p))
    if (w.size() == 1 && std::isalpha(static_cast<unsigned char>(w[0]))) ++single;
  return single < 2;
}

std::string squeeze(const std::string& s) { return text::join(text::split_ws(s), " "); }

// The description paragraphs of man(1) in Russian, as `man` lays them out on
// one very long line each.
std::vector<std::string> man_paragraphs() {
  if (!fs::exists(MAN_PAGE)) throw std::runtime_error(std::string("нет ") + MAN_PAGE + " (пакет man-db)");
  docbase::RunOptions o;
  o.env = {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}, {"MANWIDTH", "5000"}, {"MAN_DISABLE_SECCOMP", "1"},
           {"MANPAGER", "cat"}, {"PAGER", "cat"}};
  o.timeout = std::chrono::seconds(60);
  const auto r = docbase::run_process({"man", "-P", "cat", "-l", MAN_PAGE}, o);
  if (r.exit_code != 0) throw std::runtime_error("man не отформатировал " + std::string(MAN_PAGE) + ": " + r.err);
  std::vector<std::string> out;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    const std::string p = squeeze(line);
    if (is_prose(p)) out.push_back(p);
  }
  return out;
}

// The help texts of GnuPG in Russian: entries ".key" ... "." with comment
// lines "#", paragraphs apart by blank lines.
std::vector<std::string> gpg_paragraphs() {
  std::ifstream in(GPG_HELP);
  if (!in) throw std::runtime_error(std::string("нет ") + GPG_HELP + " (пакет gnupg-l10n)");
  std::vector<std::string> out;
  std::string cur;
  auto flush = [&] {
    const std::string p = squeeze(cur);
    if (!p.empty() && p.front() != '"' && is_prose(p)) out.push_back(p);
    cur.clear();
  };
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] == '#') continue;
    if (line.empty() || line[0] == '.' || text::strip(line).empty()) {
      flush();
      continue;
    }
    cur += " " + line;
  }
  flush();
  return out;
}

// Paragraphs handed out in order, each once, with a character budget per call.
class ProseStock {
 public:
  explicit ProseStock(std::vector<std::string> paras) : paras_(std::move(paras)) {
    std::vector<std::string> seen;
    std::erase_if(paras_, [&](const std::string& p) {
      if (std::find(seen.begin(), seen.end(), p) != seen.end()) return true;
      seen.push_back(p);
      return false;
    });
  }
  // At least `chars` characters, from this stock and then from `more`.
  std::vector<std::string> take(size_t chars, ProseStock* more = nullptr) {
    std::vector<std::string> out;
    size_t n = 0;
    while (n < chars) {
      if (next_ >= paras_.size()) {
        if (!more) throw std::runtime_error("корпус: не хватило текста (" + std::to_string(paras_.size()) + " абзацев)");
        for (auto& p : more->take(chars - n)) out.push_back(std::move(p));
        break;
      }
      n += text::length(paras_[next_]);
      out.push_back(paras_[next_++]);
    }
    return out;
  }
  std::string one() { return take(1).front(); }

 private:
  std::vector<std::string> paras_;
  size_t next_ = 0;
};

}  // namespace

// ---------------------------------------------------------------- documents

std::string corpus::xml_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string corpus::para(const std::string& style, const std::string& t) {
  std::string x = xml_escape(t);
  for (size_t at; (at = x.find('\t')) != std::string::npos;) x.replace(at, 1, "<text:tab/>");
  return "<text:p text:style-name=\"" + style + "\">" + x + "</text:p>\n";
}

// The styles every document of the corpus uses.
std::string corpus::fodt(const std::string& body, const std::string& extra_styles, bool landscape) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls>
 <style:font-face style:name="Liberation Serif" svg:font-family="'Liberation Serif'" style:font-family-generic="roman" style:font-pitch="variable"/>
</office:font-face-decls>
<office:styles>
 <style:default-style style:family="paragraph">
  <style:paragraph-properties style:writing-mode="lr-tb"/>
  <style:text-properties style:font-name="Liberation Serif" fo:font-size="12pt" fo:language="ru" fo:country="RU" fo:hyphenate="false"/>
 </style:default-style>
</office:styles>
<office:automatic-styles>
 <style:page-layout style:name="pm1">
  <style:page-layout-properties )" +
         std::string(landscape ? R"(fo:page-width="29.7cm" fo:page-height="21cm" style:print-orientation="landscape")"
                               : R"(fo:page-width="21cm" fo:page-height="29.7cm")") +
         R"( fo:margin-top="2cm" fo:margin-bottom="2cm" fo:margin-left="2.5cm" fo:margin-right="1.5cm"/>
 </style:page-layout>
 <style:style style:name="Body" style:family="paragraph">
  <style:paragraph-properties fo:text-align="justify" fo:text-indent="1.25cm" fo:margin-top="0cm" fo:margin-bottom="0.15cm" fo:line-height="115%"/>
 </style:style>
 <style:style style:name="Title" style:family="paragraph">
  <style:paragraph-properties fo:text-align="center" fo:margin-top="0cm" fo:margin-bottom="0.5cm" fo:keep-with-next="always"/>
  <style:text-properties fo:font-size="18pt" fo:font-weight="bold"/>
 </style:style>
 <style:style style:name="Head" style:family="paragraph">
  <style:paragraph-properties fo:text-align="start" fo:margin-top="0.35cm" fo:margin-bottom="0.2cm" fo:keep-with-next="always"/>
  <style:text-properties fo:font-size="14pt" fo:font-weight="bold"/>
 </style:style>
 <style:style style:name="Form" style:family="paragraph">
  <style:paragraph-properties fo:text-align="start" fo:margin-top="0cm" fo:margin-bottom="0.45cm"/>
 </style:style>
 <style:style style:name="Centre" style:family="paragraph">
  <style:paragraph-properties fo:text-align="center" fo:margin-top="0.3cm" fo:margin-bottom="0.15cm" fo:keep-with-next="always"/>
  <style:text-properties fo:font-weight="bold"/>
 </style:style>
 <style:style style:name="Place" style:family="paragraph">
  <style:paragraph-properties fo:text-align="start" fo:margin-bottom="0.3cm">
   <style:tab-stops><style:tab-stop style:position="17cm" style:type="right"/></style:tab-stops>
  </style:paragraph-properties>
 </style:style>
 <style:style style:name="Clause" style:family="paragraph">
  <style:paragraph-properties fo:text-align="justify" fo:margin-left="1.25cm" fo:text-indent="-1.25cm" fo:margin-bottom="0.1cm">
   <style:tab-stops><style:tab-stop style:position="0cm"/></style:tab-stops>
  </style:paragraph-properties>
 </style:style>
 <style:style style:name="Item" style:family="paragraph">
  <style:paragraph-properties fo:text-align="justify" fo:margin-left="1.9cm" fo:text-indent="-0.6cm">
   <style:tab-stops><style:tab-stop style:position="0cm"/></style:tab-stops>
  </style:paragraph-properties>
 </style:style>
 <style:style style:name="Cell" style:family="paragraph">
  <style:paragraph-properties fo:text-align="start"/>
 </style:style>
 <style:style style:name="CellTitle" style:family="paragraph">
  <style:paragraph-properties fo:text-align="center"/>
  <style:text-properties fo:font-weight="bold"/>
 </style:style>
 <style:style style:name="Cols" style:family="section">
  <style:section-properties text:dont-balance-text-columns="false">
   <style:columns fo:column-count="2" fo:column-gap=")" +
         std::to_string(COLUMN_GAP_CM).substr(0, 4) + R"(cm"/>
  </style:section-properties>
 </style:style>
 <style:style style:name="Tbl" style:family="table">
  <style:table-properties style:width="17cm" table:align="margins" fo:margin-top="0.3cm" fo:margin-bottom="0.4cm"/>
 </style:style>
 <style:style style:name="ColN" style:family="table-column"><style:table-column-properties style:column-width="1.6cm"/></style:style>
 <style:style style:name="ColA" style:family="table-column"><style:table-column-properties style:column-width="3.6cm"/></style:style>
 <style:style style:name="ColB" style:family="table-column"><style:table-column-properties style:column-width="7.4cm"/></style:style>
 <style:style style:name="ColC" style:family="table-column"><style:table-column-properties style:column-width="4.4cm"/></style:style>
 <style:style style:name="Td" style:family="table-cell">
  <style:table-cell-properties fo:padding="0.15cm" fo:border="0.6pt solid #000000"/>
 </style:style>
)" + extra_styles + R"(</office:automatic-styles>
<office:master-styles>
 <style:master-page style:name="Standard" style:page-layout-name="pm1"/>
</office:master-styles>
<office:body><office:text>
)" + body + "</office:text></office:body>\n</office:document>\n";
}

namespace {

struct TableSpec {
  std::string title;
  std::vector<std::vector<std::string>> rows;  // below the title row
};

const TableSpec& table_spec() {
  static const TableSpec t{"Сводка алгоритмов открытого ключа",
                           {{"№", "Алгоритм", "Назначение ключа", "Длина ключа, бит"},
                            {"1", "RSA", "шифрование и подписи", "3072"},
                            {"2", "DSA", "только подписи", "2048"},
                            {"3", "Elgamal", "только шифрование", "3072"},
                            {"4", "ECDSA", "подписи документов", "256"},
                            {"5", "Ed25519", "подписи и сертификаты", "256"}}};
  return t;
}

std::string table_xml(const TableSpec& t) {
  auto cell = [](const std::string& style, const std::string& s) {
    return "<table:table-cell table:style-name=\"Td\" office:value-type=\"string\">" + para(style, s) +
           "</table:table-cell>";
  };
  std::string x = "<table:table table:name=\"T1\" table:style-name=\"Tbl\">\n"
                  "<table:table-column table:style-name=\"ColN\"/><table:table-column table:style-name=\"ColA\"/>"
                  "<table:table-column table:style-name=\"ColB\"/><table:table-column table:style-name=\"ColC\"/>\n";
  x += "<table:table-row><table:table-cell table:style-name=\"Td\" table:number-columns-spanned=\"4\" "
       "office:value-type=\"string\">" +
       para("CellTitle", t.title) +
       "</table:table-cell><table:covered-table-cell/><table:covered-table-cell/><table:covered-table-cell/>"
       "</table:table-row>\n";
  for (const auto& row : t.rows) {
    x += "<table:table-row>";
    for (const auto& c : row) x += cell("Cell", c);
    x += "</table:table-row>\n";
  }
  return x + "</table:table>\n";
}

// The typed blanks of the form: label, then a run of underscores.
const std::vector<std::vector<std::pair<std::string, int>>>& form_rows() {
  static const std::vector<std::vector<std::pair<std::string, int>>> rows = {
      {{"Фамилия:", 44}},
      {{"Имя:", 48}},
      {{"Отчество:", 43}},
      {{"Дата рождения:", 24}},
      {{"Адрес электронной почты:", 36}},
      {{"Телефон:", 18}, {"Подпись:", 18}},
      {{"Дата заполнения:", 22}},
  };
  return rows;
}

// A service contract: numbered clauses under a hanging indent, lists of
// duties whose items begin with a verb after a bullet ("•", "–", "—"), and a
// signature block of typed blanks. Its subtitle and section heads are bold
// body type.
const std::vector<std::string>& contract_heads() {
  static const std::vector<std::string> h = {"возмездного оказания услуг по охране объекта", "1. ПРЕДМЕТ ДОГОВОРА", "2. ОБЯЗАННОСТИ СТОРОН",
                                             "3. ЦЕНА И ПОРЯДОК РАСЧЁТОВ", "4. ОТВЕТСТВЕННОСТЬ СТОРОН",
                                             "5. ПОДПИСИ СТОРОН"};
  return h;
}

const std::vector<std::pair<std::string, int>>& contract_signatures() {
  static const std::vector<std::pair<std::string, int>> s = {{"Заказчик:", 24}, {"Исполнитель:", 24}};
  return s;
}

std::string contract_document() {
  const auto& h = contract_heads();
  auto clause = [](const std::string& n, const std::string& t) { return para("Clause", n + "\t" + t); };
  auto items = [](const std::string& bullet, const std::vector<std::string>& ts) {
    std::string x;
    for (const auto& t : ts) x += para("Item", bullet + "\t" + t);
    return x;
  };
  std::string b = para("Title", "ДОГОВОР № 17/26");
  b += para("Centre", h[0]);
  b += para("Place", "г. Тверь\t«12» марта 2026 г.");
  b += para("Body",
            "Общество с ограниченной ответственностью «Северный склад», именуемое в дальнейшем «Заказчик», в лице "
            "директора Орловой Полины Павловны, действующей на основании устава, с одной стороны, и индивидуальный "
            "предприниматель Смирнов Иван Ильич, именуемый в дальнейшем «Исполнитель», с другой стороны, заключили "
            "настоящий договор о нижеследующем.");
  b += para("Centre", h[1]);
  b += clause("1.1.",
              "Исполнитель обязуется по заданию Заказчика оказать услуги по охране складского помещения, "
              "расположенного по адресу: г. Тверь, ул. Заводская, д. 8, а Заказчик обязуется принять и оплатить "
              "эти услуги.");
  b += para("Centre", h[2]);
  b += clause("2.1.", "Исполнитель обязан:");
  b += items("•", {"Посещать объект не реже двух раз в сутки и вести журнал обходов;",
                   "Оградить место погрузочных работ сигнальной лентой и предупреждающими знаками;",
                   "Обеспечить сохранность имущества Заказчика, переданного под охрану по описи, до окончания "
                   "срока действия настоящего договора;",
                   "Сообщать Заказчику о любых происшествиях на объекте в течение одного часа."});
  b += clause("2.2.", "Заказчик обязан:");
  b += items("–", {"Предоставить Исполнителю ключи от ворот и помещения охраны;",
                   "Оплачивать услуги в порядке и в сроки, указанные в разделе 3 настоящего договора;",
                   "Не допускать на объект посторонних лиц без уведомления Исполнителя."});
  b += clause("2.3.", "Исполнитель вправе:");
  b += items("—", {"Привлекать к оказанию услуг третьих лиц, оставаясь ответственным за их действия перед "
                   "Заказчиком;",
                   "Требовать от Заказчика сведения, необходимые для оказания услуг."});
  b += para("Centre", h[3]);
  b += clause("3.1.", "Стоимость услуг составляет 45 000 (сорок пять тысяч) рублей в месяц, НДС не облагается.");
  b += clause("3.2.", "Оплата производится ежемесячно на основании акта оказанных услуг.");
  b += para("Centre", h[4]);
  b += clause("4.1.",
              "За просрочку оплаты Заказчик уплачивает пеню в размере 0,1 % от неоплаченной суммы за каждый день "
              "просрочки.");
  b += para("Centre", h[5]);
  const char* names[] = {" / П. П. Орлова /", " / И. И. Смирнов /"};
  for (size_t i = 0; i < contract_signatures().size(); ++i) {
    const auto& [label, n] = contract_signatures()[i];
    b += para("Form", label + " " + std::string(static_cast<size_t>(n), '_') + names[i]);
  }
  b += para("Form", "«____» ______________ 2026 г.");
  return fodt(b);
}

struct Documents {
  std::map<std::string, std::string> fodt;  // name -> document
  std::map<std::string, std::string> html;  // name -> document, for the HTML import
  std::map<std::string, int> pages;         // name -> expected page count
  std::map<std::string, std::vector<Spoil>> spoils;  // name -> one spoil per page
  std::map<std::string, std::vector<Photo>> photos;  // name -> photos of its first page
  std::vector<ExtraDocument> extras;        // the documents of the other source files
};

void add_documents(Documents& d, std::vector<ExtraDocument> extras) {
  for (ExtraDocument& x : extras) {
    (x.html.empty() ? d.fodt[x.name] : d.html[x.name]) = x.html.empty() ? x.fodt : x.html;
    d.pages[x.name] = x.pages;
    d.spoils[x.name] = x.spoils;
    d.photos[x.name] = x.photos;
    d.extras.push_back(std::move(x));
  }
}

// The built-in documents and those of the other source files; the built-in
// ones are spoilt with skews of both signs between 0.5 and 1.5 degrees.
Documents make_documents(ProseStock& man, ProseStock& gpg) {
  Documents d;
  {
    std::string b = para("Title", "Справочные страницы системы");
    for (const auto& p : man.take(2500)) b += para("Body", p);
    d.fodt["prose"] = fodt(b);
    d.pages["prose"] = 1;
  }
  {
    std::string b = para("Title", "Служебные программы и ключи");
    b += "<text:section text:style-name=\"Cols\" text:name=\"S1\">\n";
    for (const auto& p : gpg.take(2700)) b += para("Body", p);
    b += "</text:section>\n";
    d.fodt["columns"] = fodt(b);
    d.pages["columns"] = 1;
  }
  {
    std::string b = para("Head", "Алгоритмы и назначение ключей");
    for (const auto& p : man.take(400, &gpg)) b += para("Body", p);
    b += table_xml(table_spec());
    for (const auto& p : man.take(300, &gpg)) b += para("Body", p);
    d.fodt["table"] = fodt(b);
    d.pages["table"] = 1;
  }
  {
    std::string b = para("Title", "Анкета владельца ключа");
    b += para("Body", man.take(1, &gpg).front());
    for (const auto& row : form_rows()) {
      std::string line;
      for (const auto& [label, n] : row) {
        if (!line.empty()) line += " ";
        line += label + " " + std::string(static_cast<size_t>(n), '_');
      }
      b += para("Form", line);
    }
    d.fodt["form"] = fodt(b);
    d.pages["form"] = 1;
  }
  {
    static const char* heads[] = {"1. Поиск справочных страниц", "2. Параметры форматирования",
                                  "3. Кодировки и вывод", "4. Локальные файлы и кэш", "5. Заключение"};
    std::string b = para("Title", "Отчёт о работе со справочной системой");
    for (const char* h : heads) {
      b += para("Head", h);
      for (const auto& p : man.take(1250, &gpg)) b += para("Body", p);
    }
    d.fodt["report"] = fodt(b);
    d.pages["report"] = 3;
  }
  d.fodt["contract"] = contract_document();
  d.pages["contract"] = 1;
  d.spoils = {
      {"prose", {{0.8, 0.6, 11}}},
      {"columns", {{-1.2, 0.7, 12}}},
      {"table", {{0.5, 0.5, 13}}},
      {"form", {{-0.7, 0.8, 14}}},
      {"report", {{1.0, 0.6, 15}, {-0.6, 0.7, 16}, {1.5, 0.5, 17}}},
      {"contract", {{0.9, 0.7, 18}}},
  };
  d.photos = {
      {"contract", {{"contract-photo-1", 0.015, 0.62, 1.0, 72, 21}, {"contract-photo-2", 0.04, 0.45, 1.3, 62, 22}}}};
  add_documents(d, corpus::more_documents());
  return d;
}

// Prints <dir>/<name><ext> to <dir>/<name>.pdf for every name; ".html"
// goes through LibreOffice's HTML import.
void office_to_pdf(const fs::path& dir, const std::vector<std::string>& names, const std::string& ext = ".fodt") {
  if (names.empty()) return;
  std::vector<std::string> argv = {"soffice", "--headless", "--norestore",
                                   "-env:UserInstallation=file://" + (dir / "profile").string()};
  if (ext == ".html") argv.push_back("--infilter=HTML (StarWriter)");
  for (const char* a : {"--convert-to", "pdf:writer_pdf_Export", "--outdir"}) argv.push_back(a);
  argv.push_back(dir.string());
  for (const auto& n : names) argv.push_back((dir / (n + ext)).string());
  docbase::RunOptions o;
  o.timeout = std::chrono::minutes(5);
  const auto r = docbase::run_process(argv, o);
  for (const auto& n : names)
    if (!fs::exists(dir / (n + ".pdf")))
      throw std::runtime_error("LibreOffice не сделал " + n + ".pdf: " + r.err);
}

// ---------------------------------------------------------------- expected text

struct TruthLine {
  std::string text;
  std::array<double, 4> box;  // pixels of the unspoilt 300-dpi page
  int column = 0;             // 0 across the page, 1 left, 2 right
  std::string kind;           // "title", "heading", "body", "cell", "form"
  int font_pt = 12;
  // Among the page's vertical rules: a line run through by one (a row of a
  // form cut across two cells), or the cell it stands in (left and right
  // rule, pixels) where rules stand on both sides.
  bool across_rule = false;
  std::optional<std::array<double, 2>> cell;
  // A line in one of two halves side by side that a rule parts (a signature
  // block): 1 left of the rule, 2 right of it; 0 elsewhere.
  int pane = 0;
};

double px(double pt) { return pt * DPI / 72.0; }

// Type size of a line from its words' heights: Liberation Serif's boxes are
// 1.107 em high; the corpus sets 12, 14 and 18 pt only.
int size_class(const std::vector<PageWord>& ws) {
  std::vector<double> h;
  for (const auto& w : ws) h.push_back((w.y1 - w.y0) / 1.107);
  std::nth_element(h.begin(), h.begin() + static_cast<long>(h.size() / 2), h.end());
  const double s = h[h.size() / 2];
  return s >= 16 ? 18 : s >= 13 ? 14 : 12;
}

TruthLine make_line(const std::vector<PageWord>& ws, int column) {
  TruthLine l;
  std::vector<std::string> t;
  l.box = {1e9, 1e9, -1e9, -1e9};
  for (const auto& w : ws) {
    t.push_back(w.text);
    l.box = {std::min(l.box[0], px(w.x0)), std::min(l.box[1], px(w.y0)), std::max(l.box[2], px(w.x1)),
             std::max(l.box[3], px(w.y1))};
  }
  l.text = text::join(t, " ");
  l.column = column;
  l.font_pt = size_class(ws);
  l.kind = l.font_pt == 18 ? "title" : l.font_pt == 14 ? "heading" : "body";
  return l;
}

struct PageTruth {
  std::vector<TruthLine> lines;
  int columns = 1;
  double gutter_px = 0;
  json blanks = json::array();
  json spans = json::array();
};

PageTruth page_truth(docbase::Page& page, const std::string& doc, const ExtraDocument* extra) {
  std::map<int, std::vector<PageWord>> by_line;
  for (const auto& w : page.get_words()) by_line[w.line].push_back(w);
  PageTruth t;
  // The two-column section: text width 17 cm from 2.5 cm, the gutter in its
  // middle.
  const double gutter_pt = (2.5 + 8.5) / 2.54 * 72.0;
  std::optional<std::array<double, 4>> table_box;
  if (doc == "table" || (extra && extra->ruled_table)) {
    for (const auto& d : page.get_drawings()) {
      const std::array<double, 4> b = {d.rect.x0, d.rect.y0, d.rect.x1, d.rect.y1};
      if (!table_box) table_box = b;
      else table_box = std::array<double, 4>{std::min((*table_box)[0], b[0]), std::min((*table_box)[1], b[1]),
                                             std::max((*table_box)[2], b[2]), std::max((*table_box)[3], b[3])};
    }
  }
  std::vector<TruthLine> across, left, right;
  for (auto& [n, ws] : by_line) {
    std::stable_sort(ws.begin(), ws.end(), [](const PageWord& a, const PageWord& b) { return a.x0 < b.x0; });
    if (doc == "columns" && size_class(ws) == 12) {
      std::vector<PageWord> a, b;
      for (const auto& w : ws) ((w.x0 + w.x1) / 2 < gutter_pt ? a : b).push_back(w);
      if (!a.empty()) left.push_back(make_line(a, 1));
      if (!b.empty()) right.push_back(make_line(b, 2));
      continue;
    }
    const double ly = (ws.front().y0 + ws.front().y1) / 2;
    if ((table_box && ly > (*table_box)[1] && ly < (*table_box)[3]) || (extra && extra->cut_lines)) {
      // Table rows come as one line across the cells; cut at the cell gaps.
      std::vector<PageWord> piece;
      for (const auto& w : ws) {
        if (!piece.empty() && w.x0 - piece.back().x1 > 7.0) {
          across.push_back(make_line(piece, 0));
          piece.clear();
        }
        piece.push_back(w);
      }
      across.push_back(make_line(piece, 0));
      continue;
    }
    if (extra && extra->halves_at_pt) {
      // A row of a block in two halves without a rule between them: its
      // words from the right half's edge on are a line of that half.
      size_t k = 1;
      while (k < ws.size() && !(std::abs(ws[k].x0 - *extra->halves_at_pt) <= 1.5 && ws[k].x0 - ws[k - 1].x1 > 7.0))
        ++k;
      if (k < ws.size()) {
        const std::vector<PageWord> left_half(ws.begin(), ws.begin() + static_cast<long>(k));
        const std::vector<PageWord> right_half(ws.begin() + static_cast<long>(k), ws.end());
        across.push_back(make_line(left_half, 0));
        across.back().pane = 1;
        across.push_back(make_line(right_half, 0));
        across.back().pane = 2;
        continue;
      }
    }
    across.push_back(make_line(ws, 0));
  }
  const std::vector<pagemind::testing::VerticalRule> rules = pagemind::testing::vertical_rules(page);
  // The lines with a rule on one side only: the rule (points) and the side
  // it leaves them on (1 left of it, 2 right of it).
  std::vector<std::pair<double, int>> beside(across.size(), {0.0, 0});
  for (size_t i = 0; i < across.size(); ++i) {
    TruthLine& l = across[i];
    const double to_pt = 72.0 / DPI;
    const auto place = pagemind::testing::ruled_place(rules, l.box[0] * to_pt, l.box[2] * to_pt,
                                                      (l.box[1] + l.box[3]) / 2 * to_pt);
    l.across_rule = place.across;
    if (place.cell) l.cell = std::array<double, 2>{px(place.cell->first), px(place.cell->second)};
    if (!place.across && place.right && !place.left) beside[i] = {*place.right, 1};
    if (!place.across && place.left && !place.right) beside[i] = {*place.left, 2};
  }
  // A rule with such lines on both of its sides, side by side, parts a block
  // into halves; a rule with cells on one side (a box of codes beside its
  // captions) does not.
  std::vector<double> parting;
  for (size_t i = 0; i < across.size(); ++i)
    for (size_t j = 0; j < across.size(); ++j)
      if (beside[i].second == 1 && beside[j].second == 2 && std::abs(beside[i].first - beside[j].first) < 1.0 &&
          std::min(across[i].box[3], across[j].box[3]) > std::max(across[i].box[1], across[j].box[1]))
        parting.push_back(beside[i].first);
  for (size_t i = 0; i < across.size(); ++i)
    for (double x : parting)
      if (beside[i].second && std::abs(beside[i].first - x) < 1.0) across[i].pane = beside[i].second;
  for (auto& l : across) {
    if (table_box && l.box[1] >= px((*table_box)[1]) - 2 && l.box[3] <= px((*table_box)[3]) + 2) l.kind = "cell";
    if (l.text.find("__") != std::string::npos) l.kind = "form";
    if (doc == "contract" && std::find(contract_heads().begin(), contract_heads().end(), l.text) !=
                                 contract_heads().end())
      l.kind = "heading";
  }
  if (extra && extra->mark)
    for (auto& l : across)
      if (auto m = extra->mark(l.text)) l.kind = m->kind, l.font_pt = m->font_pt;
  if (extra)
    for (const auto& label : extra->blanks) t.blanks.push_back({{"label", label}});
  t.lines = across;
  t.lines.insert(t.lines.end(), left.begin(), left.end());
  t.lines.insert(t.lines.end(), right.begin(), right.end());
  if (doc == "columns") {
    t.columns = 2;
    t.gutter_px = px(gutter_pt);
  }
  if (doc == "form") {
    for (const auto& row : form_rows())
      for (const auto& [label, n] : row) t.blanks.push_back({{"label", label}});
  }
  if (doc == "contract")
    for (const auto& [label, n] : contract_signatures()) t.blanks.push_back({{"label", label}});
  if (doc == "table") {
    const TableSpec& s = table_spec();
    t.spans.push_back({{"title", s.title}, {"cols", s.rows.front().size()}, {"rows", s.rows.size() + 1}});
  }
  return t;
}

// ---------------------------------------------------------------- looks

// A look of a clean page: the picture, and where a point of the clean page
// went in it (pixels to pixels, a projective map).
struct Look {
  cv::Mat image;
  cv::Matx33d from_page = cv::Matx33d::eye();
};

cv::Matx33d lifted(const cv::Mat& affine) {
  cv::Matx33d m = cv::Matx33d::eye();
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) m(r, c) = affine.at<double>(r, c);
  return m;
}

// A desk scan of a clean page: greyish paper and ink, the sheet turned a
// little, the optics' blur, sensor noise and a few specks of dust.
Look spoil(const cv::Mat& rgb, const Spoil& s) {
  cv::Mat m;
  rgb.convertTo(m, CV_8UC3, 205.0 / 255.0, 35.0);
  const cv::Point2f centre(m.cols / 2.0f, m.rows / 2.0f);
  const cv::Mat turn = cv::getRotationMatrix2D(centre, s.skew_deg, 1.0);
  cv::Mat turned;
  cv::warpAffine(m, turned, turn, m.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(240, 240, 240));
  cv::GaussianBlur(turned, turned, cv::Size(0, 0), s.blur_px);
  cv::RNG rng(s.seed);
  cv::Mat noise(turned.size(), CV_16SC1);
  rng.fill(noise, cv::RNG::NORMAL, 0, 7);
  cv::Mat noise3;
  cv::merge(std::vector<cv::Mat>{noise, noise, noise}, noise3);
  cv::Mat wide;
  turned.convertTo(wide, CV_16SC3);
  wide += noise3;
  wide.convertTo(turned, CV_8UC3);
  for (int i = 0; i < 400; ++i) {
    const int x = rng.uniform(0, turned.cols - 2), y = rng.uniform(0, turned.rows - 2);
    const int v = rng.uniform(40, 120);
    cv::rectangle(turned, cv::Rect(x, y, rng.uniform(1, 3), rng.uniform(1, 3)), cv::Scalar(v, v, v), cv::FILLED);
  }
  return {turned, lifted(turn)};
}

// Saved in grey, as desk scanners save text pages.
void write_scan(const fs::path& p, const cv::Mat& rgb, int jpeg_quality = 0) {
  cv::Mat bgr;
  cv::cvtColor(rgb, bgr, cv::COLOR_RGB2GRAY);
  std::vector<int> params;
  if (jpeg_quality > 0) params = {cv::IMWRITE_JPEG_QUALITY, jpeg_quality};
  if (!cv::imwrite(p.string(), bgr, params)) throw std::runtime_error("не удалось записать " + p.string());
}

// Soft grey shadows laid over the light: each an oblique oval of Gaussian
// fall-off somewhere over the sheet, the first as deep as asked, the others
// up to that.
void cast_shadows(cv::Mat& light, const Photo& p, cv::RNG& rng) {
  const double w = light.cols, h = light.rows;
  for (int k = 0; k < p.shadows; ++k) {
    const double cx = rng.uniform(0.1, 0.9) * w, cy = rng.uniform(0.1, 0.9) * h;
    const double sx = rng.uniform(0.08, 0.25) * w, sy = rng.uniform(0.06, 0.18) * w;
    const double angle = rng.uniform(0.0, CV_PI), ca = std::cos(angle), sa = std::sin(angle);
    const double depth = p.shadow_depth * (k == 0 ? 1.0 : rng.uniform(0.4, 1.0));
    for (int y = 0; y < light.rows; ++y) {
      float* row = light.ptr<float>(y);
      for (int x = 0; x < light.cols; ++x) {
        const double u = ((x - cx) * ca + (y - cy) * sa) / sx, v = (-(x - cx) * sa + (y - cy) * ca) / sy;
        const double d2 = u * u + v * v;
        if (d2 < 18.0) row[x] *= static_cast<float>(1.0 - depth * std::exp(-d2 / 2.0));
      }
    }
  }
}

// A phone photo of a clean page: the sheet on a dark desk seen a little
// askew (perspective), lit unevenly from one side, soft, noisy, saved as a
// colour JPEG. The picture keeps the page's size; the sheet fills about 90 %.
Look photograph(const cv::Mat& rgb, const Photo& p) {
  cv::Mat paper;
  rgb.convertTo(paper, CV_8UC3, 215.0 / 255.0, 30.0);
  cv::multiply(paper, cv::Scalar(1.0, 0.97, 0.9), paper);  // warm indoor light
  const float w = static_cast<float>(rgb.cols), h = static_cast<float>(rgb.rows);
  cv::RNG rng(p.seed);
  auto stray = [&] { return static_cast<float>(rng.uniform(-1.0, 1.0) * p.tilt * w); };
  const cv::Point2f from[] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  const cv::Point2f to[] = {{0.05f * w + stray(), 0.04f * h + stray()},
                            {0.95f * w + stray(), 0.05f * h + stray()},
                            {0.96f * w + stray(), 0.95f * h + stray()},
                            {0.04f * w + stray(), 0.96f * h + stray()}};
  const cv::Mat view = cv::getPerspectiveTransform(from, to);
  cv::Mat shot(rgb.size(), CV_8UC3, cv::Scalar(88, 78, 66));
  cv::warpPerspective(paper, shot, view, shot.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
  // Light falling off from the upper left corner towards the lower right.
  cv::Mat light(shot.size(), CV_32FC1);
  const double dx = rng.uniform(0.6, 1.0), dy = 1.0 - dx + 0.3;
  for (int y = 0; y < light.rows; ++y)
    for (int x = 0; x < light.cols; ++x) {
      const double t = (dx * x / w + dy * y / h) / (dx + dy);
      light.at<float>(y, x) = static_cast<float>(1.0 - (1.0 - p.shade) * t * t);
    }
  if (p.vignette > 0.0 || p.exposure != 1.0) {
    // The lens darkens the corners; the whole shot may come out dim.
    const double cx = w / 2.0, cy = h / 2.0, r2 = cx * cx + cy * cy;
    for (int y = 0; y < light.rows; ++y)
      for (int x = 0; x < light.cols; ++x) {
        const double d2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / r2;
        light.at<float>(y, x) *= static_cast<float>(p.exposure * (1.0 - p.vignette * d2));
      }
  }
  cast_shadows(light, p, rng);
  cv::Mat light3, f;
  cv::merge(std::vector<cv::Mat>{light, light, light}, light3);
  shot.convertTo(f, CV_32FC3);
  cv::multiply(f, light3, f);
  cv::GaussianBlur(f, f, cv::Size(0, 0), p.blur_px);
  cv::Mat noise(f.size(), CV_32FC3);
  rng.fill(noise, cv::RNG::NORMAL, 0, 6);
  f += noise;
  f.convertTo(shot, CV_8UC3);
  cv::Matx33d from_page(view.ptr<double>());
  if (p.crop > 0.0) {
    const int cx = static_cast<int>(p.crop * shot.cols), cy = static_cast<int>(p.crop * shot.rows);
    shot = shot(cv::Rect(cx, cy, shot.cols - 2 * cx, shot.rows - 2 * cy)).clone();
    from_page = cv::Matx33d(1, 0, -cx, 0, 1, -cy, 0, 0, 1) * from_page;
  }
  return {shot, from_page};
}

void write_photo(const fs::path& path, const cv::Mat& rgb, int quality) {
  cv::Mat bgr;
  cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
  if (!cv::imwrite(path.string(), bgr, {cv::IMWRITE_JPEG_QUALITY, quality}))
    throw std::runtime_error("не удалось записать " + path.string());
}

json lines_json(const std::vector<TruthLine>& lines) {
  json a = json::array();
  for (const auto& l : lines) {
    json lj = {{"text", l.text},
               {"box", {std::lround(l.box[0]), std::lround(l.box[1]), std::lround(l.box[2]), std::lround(l.box[3])}},
               {"column", l.column},
               {"kind", l.kind},
               {"font_pt", l.font_pt}};
    if (l.across_rule) lj["across_rule"] = true;
    if (l.cell) lj["cell"] = {std::lround((*l.cell)[0]), std::lround((*l.cell)[1])};
    if (l.pane) lj["pane"] = l.pane;
    a.push_back(std::move(lj));
  }
  return a;
}

// The ruled tables of a page with the edges of their rows on the print
// (pixels of the clean page, top to bottom): the heights of the rules drawn
// across the page, those less than 3 pt apart (the double frame of a table
// with cell spacing) taken as one, dealt out to the tables in order.
json tables_json(docbase::Page& page, const std::string& name, const std::vector<corpus::TruthTable>& tables) {
  std::vector<double> ys;
  for (const auto& r : pagemind::testing::horizontal_rules(page)) ys.push_back(r.y);
  std::sort(ys.begin(), ys.end());
  std::vector<double> edges;
  for (double y : ys)
    if (edges.empty() || y - edges.back() >= 3.0) edges.push_back(y);
  size_t want = 0;
  for (const auto& t : tables) want += t.cells.size() + 1;
  if (edges.size() != want)
    throw std::runtime_error(name + ": " + std::to_string(edges.size()) + " линий поперёк таблиц вместо " +
                             std::to_string(want));
  json out = json::array();
  size_t at = 0;
  for (const auto& t : tables) {
    json merges = json::array();
    for (const auto& m : t.merges) merges.push_back({{"row", m.row}, {"col", m.col}, {"rows", m.rows}, {"cols", m.cols}});
    json row_edges = json::array();
    for (size_t k = 0; k <= t.cells.size(); ++k) row_edges.push_back(std::lround(px(edges[at++])));
    out.push_back({{"cells", t.cells}, {"head_rows", t.head_rows}, {"merges", merges}, {"row_edges_px", row_edges}});
  }
  return out;
}

json matrix_json(const cv::Matx33d& m) {
  json a = json::array();
  for (int i = 0; i < 9; ++i) a.push_back(m.val[i]);
  return a;
}

// What a corpus folder was built from: which corpus, the version of the
// mechanism and the version of its documents.
struct Stamp {
  std::string kind;  // "scan" or "tables"
  int documents_version = 0;

  json to_json() const {
    return {{"kind", kind}, {"version", CORPUS_VERSION}, {"documents_version", documents_version}};
  }
};

bool up_to_date(const fs::path& out, const Stamp& stamp) {
  std::ifstream in(out / "corpus.json");
  if (!in) return false;
  try {
    return json::parse(in).value("stamp", json()) == stamp.to_json();
  } catch (const std::exception&) {
    return false;
  }
}

// The entries of a page entry that belong to one look of the page, not to
// the page: left out of the page's own truth file.
const char* const LOOK_KEYS[] = {"name", "image", "look", "skew_deg", "blur_px", "jpeg_quality",
                                 "width_px", "height_px", "to_look"};

void build(const fs::path& out, const Documents& docs, const Stamp& stamp, const json& sources) {
  docbase::TempDir tmp("orvanta-corpus");
  const fs::path work = tmp.path();
  std::vector<std::string> names, html_names;
  for (const auto& [name, x] : docs.fodt) {
    std::ofstream(work / (name + ".fodt"), std::ios::binary) << x;
    names.push_back(name);
  }
  for (const auto& [name, x] : docs.html) {
    std::ofstream(work / (name + ".html"), std::ios::binary) << x;
    html_names.push_back(name);
  }
  office_to_pdf(work, names);
  office_to_pdf(work, html_names, ".html");
  names.insert(names.end(), html_names.begin(), html_names.end());

  json pages = json::array();
  json documents = json::array();
  for (const auto& name : names) {
    auto doc = docbase::open_pdf((work / (name + ".pdf")).string());
    if (doc->page_count() != docs.pages.at(name))
      throw std::runtime_error(name + ": " + std::to_string(doc->page_count()) + " стр. вместо " +
                               std::to_string(docs.pages.at(name)));
    const ExtraDocument* extra = nullptr;
    for (const auto& x : docs.extras)
      if (x.name == name) extra = &x;
    json doc_pages = json::array();
    std::vector<cv::Mat> scans;
    for (int i = 0; i < doc->page_count(); ++i) {
      docbase::Page& page = (*doc)[i];
      // Text or rules set beyond the sheet (a table wider than the page) are
      // not in the page's pictures.
      auto beyond = [&](double x0, double y0, double x1, double y1) {
        return x0 < -0.5 || y0 < -0.5 || x1 > page.rect().width() + 0.5 || y1 > page.rect().height() + 0.5;
      };
      for (const auto& w : page.get_words())
        if (beyond(w.x0, w.y0, w.x1, w.y1)) throw std::runtime_error(name + ": «" + w.text + "» за краем листа");
      for (const auto& d : page.get_drawings())
        if (beyond(d.rect.x0, d.rect.y0, d.rect.x1, d.rect.y1))
          throw std::runtime_error(name + ": линия за краем листа");
      const PageTruth t = page_truth(page, name, extra);
      const Spoil& sp = docs.spoils.at(name).at(static_cast<size_t>(i));
      const cv::Mat clean = page.render_image(DPI);
      const Look scan = spoil(clean, sp);
      const std::string id = doc->page_count() > 1 ? name + "-" + std::to_string(i + 1) : name;
      const std::string image = id + (sp.jpeg_quality > 0 ? ".jpg" : ".png");
      write_scan(out / image, scan.image, sp.jpeg_quality);
      scans.push_back(scan.image);
      json pj = {{"name", id},          {"image", image},         {"document", name},
                 {"page", i + 1},       {"dpi", DPI},             {"look", "scan"},
                 {"width_px", scan.image.cols}, {"height_px", scan.image.rows},
                 {"skew_deg", sp.skew_deg}, {"blur_px", sp.blur_px}, {"jpeg_quality", sp.jpeg_quality},
                 {"to_look", matrix_json(scan.from_page)},
                 {"columns", t.columns},   {"gutter_px", t.gutter_px},
                 {"lines", lines_json(t.lines)}, {"blanks", t.blanks}, {"spans", t.spans}};
      if (extra && !extra->numbers.empty()) {
        json numbers = json::array();
        for (const auto& n : extra->numbers) numbers.push_back({{"text", n.text}, {"row", n.row}, {"col", n.col}});
        pj["numbers"] = numbers;
      }
      if (extra && !extra->tables.empty()) pj["tables"] = tables_json(page, name, extra->tables);
      if (extra) pj.update(extra->page_extra);
      // A form's expected lines are its print's rows cut at the gaps, which
      // run across cells of several lines and across blocks side by side; the
      // document's own text order reads each cell, table and block whole.
      if (extra && extra->cut_lines) pj["reading"] = page.get_text();
      // The page's looks, each a page entry of its own: the clean print when
      // the document keeps it, the scan, a JPEG copy, the photos.
      std::vector<json> looks;
      if (extra && extra->clean_look) {
        json cj = pj;
        cj["name"] = id + "-clean";
        cj["image"] = id + "-clean.png";
        cj["look"] = "clean";
        cj["skew_deg"] = 0;
        cj["blur_px"] = 0;
        cj["jpeg_quality"] = 0;
        cj["to_look"] = matrix_json(cv::Matx33d::eye());
        write_scan(out / (id + "-clean.png"), clean);
        looks.push_back(std::move(cj));
      }
      looks.push_back(pj);
      doc_pages.push_back(id);
      if (name == "columns") {
        // The same scan saved by a camera or a web form: JPEG of quality 75.
        pj["name"] = "columns-jpeg";
        pj["image"] = "columns-q75.jpg";
        pj["look"] = "jpeg";
        pj["jpeg_quality"] = 75;
        write_scan(out / "columns-q75.jpg", scan.image, 75);
        looks.push_back(pj);
      }
      if (i == 0 && docs.photos.count(name)) {
        for (const Photo& ph : docs.photos.at(name)) {
          const Look shot = photograph(clean, ph);
          pj["name"] = ph.name;
          pj["image"] = ph.name + ".jpg";
          pj["look"] = "photo";
          pj["skew_deg"] = 0;
          pj["blur_px"] = ph.blur_px;
          pj["jpeg_quality"] = ph.jpeg_quality;
          pj["width_px"] = shot.image.cols;
          pj["height_px"] = shot.image.rows;
          pj["to_look"] = matrix_json(shot.from_page);
          write_photo(out / (ph.name + ".jpg"), shot.image, ph.jpeg_quality);
          looks.push_back(pj);
        }
      }
      // Beside the pictures, the page's truth once with its looks.
      json truth = looks.front();
      for (const char* k : LOOK_KEYS) truth.erase(k);
      truth["name"] = id;
      truth["looks"] = json::array();
      for (const json& l : looks) {
        json lj = json::object();
        for (const char* k : LOOK_KEYS) lj[k] = l.at(k);
        truth["looks"].push_back(std::move(lj));
        pages.push_back(l);
      }
      std::ofstream(out / (id + ".json")) << truth.dump(1);
    }
    if (name == "report") {
      std::ofstream(out / "report.pdf", std::ios::binary) << pagemind::testing::scanned_pdf(scans, DPI, 85);
      documents.push_back({{"name", name}, {"pdf", "report.pdf"}, {"pages", doc_pages}});
    }
  }
  const json corpus = {{"stamp", stamp.to_json()}, {"dpi", DPI}, {"sources", sources},
                       {"pages", pages},           {"documents", documents}};
  const fs::path tmp_json = out / "corpus.json.tmp";
  std::ofstream(tmp_json) << corpus.dump(1);
  fs::rename(tmp_json, out / "corpus.json");
}

}  // namespace

// The documents of the corpus' other source files: one line each.
std::vector<ExtraDocument> corpus::more_documents() {
  std::vector<ExtraDocument> out;
  for (auto& d : office_documents()) out.push_back(std::move(d));
  for (auto& d : number_documents()) out.push_back(std::move(d));
  for (auto& d : form_documents()) out.push_back(std::move(d));
  for (auto& d : paper_documents()) out.push_back(std::move(d));
  return out;
}

int main(int argc, char** argv) {
  const bool tables = argc == 3 && std::string(argv[1]) == "--tables";
  // A folder named like an option ("--help", "--table") is a typing slip, not
  // a place to build the corpus in.
  if ((argc != 2 && !tables) || argv[argc - 1][0] == '-') {
    std::fprintf(stderr, "usage: %s [--tables] <folder>\n", argv[0]);
    return 2;
  }
  try {
    const fs::path out = argv[argc - 1];
    fs::create_directories(out);
    const int lock = ::open((out / ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) throw std::runtime_error("нет блокировки " + out.string());
    const Stamp stamp = tables ? Stamp{"tables", corpus::TABLE_DOCUMENTS_VERSION} : Stamp{"scan", 0};
    if (!up_to_date(out, stamp)) {
      if (tables) {
        Documents docs;
        add_documents(docs, corpus::table_documents());
        build(out, docs, stamp, json::array());
      } else {
        ProseStock man(man_paragraphs());
        ProseStock gpg(gpg_paragraphs());
        build(out, make_documents(man, gpg), stamp, {std::string(MAN_PAGE), std::string(GPG_HELP)});
      }
    }
    ::close(lock);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "scan corpus: %s\n", e.what());
    return 1;
  }
  return 0;
}

// How the desktop process reaches the engine libraries: only through the
// updater's module table, so that a staged engine set and the installed
// libraries are never both loaded. The window sees the engine as a set of
// functions (`WindowEngine`), which the tests replace with their own.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "orvanta/layout/records.hpp"
#include "orvanta/retoucher/retoucher.hpp"

namespace orvanta::shell {

// A part of the engine that this build of the program does not hold.
class NotInBuild : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What saving the tables as a workbook wrote: the tables, and the cells whose
// text was too long for a worksheet cell and was cut.
struct TablesSaved {
  int tables = 0;
  int cut_cells = 0;
};

struct WindowEngine {
  std::function<void()> configure_tesseract;
  std::function<std::vector<std::string>()> available_languages;
  std::function<bool()> neural_available;
  // Writers; each throws NotInBuild when its entry is missing from this build.
  std::function<void(const std::vector<LayoutPage>&, const std::string&)> layout_to_docx;
  std::function<void(const std::vector<LayoutPage>&, const std::string&)> layout_to_odt;
  std::function<TablesSaved(const std::vector<LayoutPage>&, const std::string&)> layout_tables_to_xlsx;
  std::function<std::string(const std::vector<LayoutPage>&)> layout_to_preview_text;
};

// The engine as the program binds it: pagemind is loaded on first use only.
WindowEngine real_window_engine();

// Activates a staged engine, if one is pending, refusing one whose entry
// tables are not of the versions this program was built with. Called first
// in the GUI process and in every worker, before any engine library.
int activate_engine();

// The entry table of an engine library this program calls, checked against
// the version it was built with; raises orvanta::LibraryLoadError naming the
// module otherwise.
const void* checked_engine_api(const std::string& name, int version);

// Points the viewer and the job runner's page counter at the PDF library.
void bind_pdf_services();

// The page count of a PDF through the PDF library; raises when it cannot be
// opened.
int docbase_page_count(const std::string& path);

// The loaded pagemind table (loaded on the first call).
const void* _engine();

// The page editor library, loaded by name from the program's folder on first
// use (tests point it at the build's library folder). Raises
// orvanta::LibraryLoadError when it is missing or of another version.
const retoucher::RetoucherApi& editor_api();
void set_editor_dir(const std::filesystem::path& dir);

// Textpass entries the self-test reads.
std::string tesseract_command();
std::optional<std::string> bundled_tesseract();
void make_searchable_pdf(const std::string& src, const std::string& out, const std::string& lang);

}  // namespace orvanta::shell

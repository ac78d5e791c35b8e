// The in-place text field over a line: opening, placing, live storing,
// character formats and closing.
#include <QTextEdit>

#include "window/editor_window.hpp"

namespace orvanta::retoucher {

std::optional<std::pair<int, int>> EditorWindow::_field_selection() { return std::nullopt; }
int EditorWindow::_caret_pos() { return 0; }
void EditorWindow::_open_field(int, std::optional<QPointF>) {}
int EditorWindow::_field_px(const LineBox&, double) { return 0; }
QFont EditorWindow::_char_font(const CharStyle&, const LineBox&) { return QFont(); }
void EditorWindow::_style_field() {}
void EditorWindow::_apply_field_format() {}
void EditorWindow::_place_field() {}
void EditorWindow::select_in_field(int, int) {}
void EditorWindow::_remember_selection() {}
QString EditorWindow::_field_text() { return QString(); }
void EditorWindow::_on_field_typed() {}
void EditorWindow::_store_field_live() {}
void EditorWindow::_close_field(bool, bool) {}
bool EditorWindow::eventFilter(QObject* obj, QEvent* ev) { return QDialog::eventFilter(obj, ev); }

}  // namespace orvanta::retoucher

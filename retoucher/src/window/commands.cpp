// The editor's commands: selection, clicks on the page, new blocks, frames,
// styles, colours, delete and revert.
#include "canvas/edit_canvas.hpp"
#include "window/editor_window.hpp"

namespace orvanta::retoucher {

void EditorWindow::_select(std::optional<int> i) {
  _sel = i;
  if (canvas) canvas->set_selected(i);
  _sync_panel();
}

void EditorWindow::_on_box_clicked(int, QPointF) {}
void EditorWindow::_on_empty_clicked(double, double) {}
void EditorWindow::_on_add_toggled(bool) {}
void EditorWindow::_on_add_at(double, double) {}
void EditorWindow::_on_frame_started(int) {}
void EditorWindow::_on_frame_set(int, const BlockFrame&) {}
void EditorWindow::_on_frame_done(int) {}
void EditorWindow::_on_pick_toggled(bool) {}
void EditorWindow::_on_color_picked(double, double) {}
void EditorWindow::_apply_style(const StyleChange&) {}
void EditorWindow::_set_color_swatch(const QString&) {}
void EditorWindow::_on_family(int) {}
void EditorWindow::_on_pt(double) {}
void EditorWindow::_on_bold(bool) {}
void EditorWindow::_on_italic(bool) {}
void EditorWindow::_on_color_dialog() {}
void EditorWindow::_on_delete() {}
void EditorWindow::_on_revert() {}

}  // namespace orvanta::retoucher

// The format side panel: built once, mirrored from the selected line.
#include <QFrame>

#include "window/editor_window.hpp"

namespace orvanta::retoucher {

QFrame* EditorWindow::_build_panel() {
  auto* panel = new QFrame(this);
  panel->setObjectName("sidePanel");
  panel->setFixedWidth(268);
  return panel;
}

void EditorWindow::_sync_panel() {}

}  // namespace orvanta::retoucher

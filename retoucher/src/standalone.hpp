// The editor started as a program of its own.
#pragma once

class QApplication;

namespace orvanta::retoucher::detail {

// Gives the application what the desktop program gives its own: the
// stylesheet, and Qt's dialogs and standard buttons in Russian.
void dress_standalone(QApplication& app);

}  // namespace orvanta::retoucher::detail

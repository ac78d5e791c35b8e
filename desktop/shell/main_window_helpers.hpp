// Small helpers the main window's files share.
#pragma once

#include <QPushButton>
#include <QString>
#include <QStyle>
#include <QWidget>

#include <cmath>
#include <exception>
#include <typeinfo>

#include "orvanta/job/orvanta_log.hpp"

namespace orvanta::shell::detail {

inline job::Logger gui_log() { return job::get_logger("gui"); }

// Applies a changed dynamic property to the stylesheet's look.
inline void repolish(QWidget* w) {
  w->style()->unpolish(w);
  w->style()->polish(w);
  w->update();
}

inline QString error_text(const std::exception& e) {
  const QString msg = QString::fromStdString(e.what());
  return msg.isEmpty() ? QString::fromLatin1(typeid(e).name()) : msg;
}

// Rounds half to even, as every shown estimate does.
inline long round_even(double v) { return static_cast<long>(std::nearbyint(v)); }

}  // namespace orvanta::shell::detail

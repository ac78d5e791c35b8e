// Slots of the editor window run their bodies through `guarded`: a failure
// becomes a Russian line in the status row, and nothing thrown leaves the slot.
#pragma once

#include <QString>

#include <exception>
#include <utility>

namespace orvanta::retoucher {

template <class Window, class Body>
void guarded(Window& w, Body&& body) {
  try {
    std::forward<Body>(body)();
  } catch (const std::exception& e) {
    w._set_status(QString::fromUtf8("Ошибка: %1").arg(QString::fromUtf8(e.what())));
  } catch (...) {
    w._set_status(QString::fromUtf8("Ошибка: непредвиденный сбой."));
  }
}

}  // namespace orvanta::retoucher

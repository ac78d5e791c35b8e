// What the main window shows while no document is open.
#pragma once

#include <QPushButton>
#include <QWidget>

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace orvanta::shell {

class WelcomeView : public QWidget {
  Q_OBJECT
 public:
  explicit WelcomeView(QWidget* parent = nullptr);

  QPushButton* open_btn = nullptr;
  QPushButton* snip_btn = nullptr;

 private:
  void _add_brand(QVBoxLayout* outer);
  QHBoxLayout* _flow_row();
};

QWidget* _chip(const QString& icon, const QString& icon_color, const QString& text, const QString& bg,
               const QString& border);

}  // namespace orvanta::shell

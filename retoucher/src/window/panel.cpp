// The format side panel: built once, wired to the style commands, and
// refreshed from the selected line with every control's signals blocked, so
// that only the user's own actions run commands.
#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

#include "canvas/edit_canvas.hpp"
#include "model/styles.hpp"
#include "theme.hpp"
#include "window/families.hpp"
#include "window/editor_window.hpp"

namespace orvanta::retoucher {

namespace {

QString tr8(const char* s) { return QString::fromUtf8(s); }

QLabel* section(const char* text, QWidget* parent) {
  auto* l = new QLabel(tr8(text), parent);
  l->setObjectName("panelSection");
  return l;
}

}  // namespace

QFrame* EditorWindow::_build_panel() {
  auto* panel = new QFrame(this);
  panel->setObjectName("sidePanel");
  panel->setFixedWidth(268);
  auto* v = new QVBoxLayout(panel);
  v->setContentsMargins(14, 12, 14, 12);
  v->setSpacing(8);

  v->addWidget(section("СВОЙСТВА СТРОКИ", panel));
  v->addWidget(new QLabel(tr8("Шрифт"), panel));
  family_cb = new QComboBox(panel);
  for (const auto& [key, label] : detail::FAMILY_ITEMS)
    family_cb->addItem(QString::fromUtf8(label), QString::fromUtf8(key));
  connect(family_cb, &QComboBox::currentIndexChanged, this, [this](int idx) { _on_family(idx); });
  v->addWidget(family_cb);

  auto* size_row = new QHBoxLayout();
  size_row->setSpacing(6);
  pt_spin = new QDoubleSpinBox(panel);
  pt_spin->setRange(4.0, 200.0);
  pt_spin->setDecimals(1);
  pt_spin->setSingleStep(0.5);
  pt_spin->setSuffix(tr8(" пт"));
  // Typing "12" must not apply 1 and then 12: the value counts once editing ends.
  pt_spin->setKeyboardTracking(false);
  connect(pt_spin, &QDoubleSpinBox::valueChanged, this, [this](double val) { _on_pt(val); });
  bold_btn = new QPushButton(tr8("Ж"), panel);
  bold_btn->setCheckable(true);
  bold_btn->setProperty("seg", true);
  QFont bf = bold_btn->font();
  bf.setBold(true);
  bold_btn->setFont(bf);
  bold_btn->setToolTip(tr8("Полужирный"));
  connect(bold_btn, &QPushButton::toggled, this, [this](bool on) { _on_bold(on); });
  italic_btn = new QPushButton(tr8("К"), panel);
  italic_btn->setCheckable(true);
  italic_btn->setProperty("seg", true);
  QFont itf = italic_btn->font();
  itf.setItalic(true);
  italic_btn->setFont(itf);
  italic_btn->setToolTip(tr8("Курсив"));
  connect(italic_btn, &QPushButton::toggled, this, [this](bool on) { _on_italic(on); });
  size_row->addWidget(pt_spin, 1);
  size_row->addWidget(bold_btn);
  size_row->addWidget(italic_btn);
  v->addLayout(size_row);

  sel_hint = new QLabel(panel);
  sel_hint->setObjectName("editHint");
  sel_hint->setWordWrap(true);
  v->addWidget(sel_hint);

  v->addWidget(new QLabel(tr8("Цвет текста"), panel));
  auto* colour_row = new QHBoxLayout();
  colour_row->setSpacing(6);
  color_btn = new QPushButton(tr8("Цвет…"), panel);
  color_btn->setToolTip(tr8("Выбрать цвет текста"));
  connect(color_btn, &QPushButton::clicked, this, [this] { _on_color_dialog(); });
  pick_btn = new QPushButton(tr8("Пипетка"), panel);
  pick_btn->setCheckable(true);
  pick_btn->setToolTip(tr8("Взять цвет с документа"));
  connect(pick_btn, &QPushButton::toggled, this, [this](bool on) { _on_pick_toggled(on); });
  color_auto_btn = new QPushButton(tr8("Авто"), panel);
  color_auto_btn->setProperty("seg", true);
  color_auto_btn->setToolTip(tr8("Цвет чернил со скана (по умолчанию)"));
  connect(color_auto_btn, &QPushButton::clicked, this, [this] {
    StyleChange ch;
    ch.c = std::string();
    _apply_style(ch);
  });
  // The theme's wide button padding leaves the three labels of this row no
  // room in the panel with wider fonts (the colour button's "…" was cut): the
  // two text buttons get narrower sides. Should a font still be too wide, the
  // swatch, which names the colour button, yields room first.
  for (QPushButton* b : {color_btn, pick_btn})
    b->setStyleSheet(QStringLiteral("QPushButton { padding-left: 9px; padding-right: 9px; }"));
  color_btn->setMinimumWidth(1);
  colour_row->addWidget(color_btn, 1);
  colour_row->addWidget(pick_btn);
  colour_row->addWidget(color_auto_btn);
  v->addLayout(colour_row);

  v->addWidget(new QLabel(tr8("Выравнивание"), panel));
  auto* align_row = new QHBoxLayout();
  align_row->setSpacing(6);
  align_group = new QButtonGroup(this);
  align_group->setExclusive(true);
  _align_btns.clear();
  const struct {
    const char* key;
    const QString& icon;
    const char* tip;
  } aligns[] = {{"left", theme::ICON_ALIGN_L, "Влево"},
                {"center", theme::ICON_ALIGN_C, "По центру"},
                {"right", theme::ICON_ALIGN_R, "Вправо"},
                {"justify", theme::ICON_ALIGN_J, "По ширине (для блока в несколько строк)"}};
  for (const auto& a : aligns) {
    auto* b = new QPushButton(panel);
    b->setIcon(theme::svg_icon(a.icon));
    b->setCheckable(true);
    b->setProperty("seg", true);
    b->setToolTip(tr8(a.tip));
    align_group->addButton(b);
    _align_btns[a.key] = b;
    const std::string key = a.key;
    connect(b, &QPushButton::clicked, this, [this, key] {
      StyleChange ch;
      ch.align = key;
      _apply_style(ch);
    });
    align_row->addWidget(b);
  }
  align_row->addStretch(1);
  v->addLayout(align_row);

  v->addSpacing(6);
  v->addWidget(section("ДЕЙСТВИЯ", panel));
  delete_btn = new QPushButton(tr8("Удалить строку"), panel);
  delete_btn->setToolTip(tr8("Стереть строку со скана (останется бумага)"));
  connect(delete_btn, &QPushButton::clicked, this, [this] { _on_delete(); });
  revert_btn = new QPushButton(tr8("Вернуть как было"), panel);
  revert_btn->setToolTip(tr8("Снять правку с этой строки"));
  connect(revert_btn, &QPushButton::clicked, this, [this] { _on_revert(); });
  v->addWidget(delete_btn);
  v->addWidget(revert_btn);

  // Buttons take no focus, so the characters selected in the field stay selected.
  for (QPushButton* b : {bold_btn, italic_btn, color_btn, pick_btn, color_auto_btn, delete_btn, revert_btn})
    b->setFocusPolicy(Qt::NoFocus);
  for (const auto& [key, b] : _align_btns) b->setFocusPolicy(Qt::NoFocus);

  v->addStretch(1);
  auto* help = new QLabel(
      tr8("Щёлкните по строке документа — откроется поле правки.\n\n"
          "У выбранной строки есть ручки: ✥ двигать блок, боковая и нижняя — менять ширину и высоту, "
          "угловая — обе сразу, ⟳ наклонять (двойной щелчок выравнивает).\n\n"
          "Enter — применить, Esc — отменить.\n"
          "Новый текст: «＋ Текст» и щелчок по странице (Ctrl+Enter — применить).\n"
          "Ctrl+Z / Ctrl+Y — отмена и повтор."),
      panel);
  help->setObjectName("editHint");
  help->setWordWrap(true);
  v->addWidget(help);
  _show_size(std::nullopt);  // no line yet
  return panel;
}

void EditorWindow::_commit_typed_size() {
  // The box counts a typed value only when editing ends (Enter, or the focus
  // leaving it), and the panel's buttons and the page take no focus from it:
  // without this, a click on Ж or on another line would rewrite the box and
  // throw the typed size away. Nothing happens when the text shows the value.
  if (pt_spin && pt_spin->isEnabled()) pt_spin->interpretText();
}

void EditorWindow::_show_size(std::optional<double> pt) {
  const QSignalBlocker hold(pt_spin);
  pt_spin->setEnabled(pt.has_value());
  if (pt) {
    pt_spin->setSuffix(tr8(" пт"));
    pt_spin->setValue(*pt);
  } else {
    // Without a size to show the box is empty: its lowest value, or the size
    // of a line selected before, would name a size this line does not have.
    pt_spin->setSuffix(QString());
    pt_spin->clear();
  }
}

void EditorWindow::_sync_panel() {
  if (!family_cb) return;  // before the panel exists
  _commit_typed_size();
  const LineBox* b = _box(_sel);
  EditMap& edits = _edits();
  const auto it = (b && _sel) ? edits.find(*_sel) : edits.end();
  LineEdit* e = it != edits.end() ? &it->second : nullptr;

  const bool line = b != nullptr;
  for (QWidget* w : std::initializer_list<QWidget*>{family_cb, pt_spin, bold_btn, italic_btn, color_btn, pick_btn,
                                                    color_auto_btn, delete_btn, revert_btn})
    w->setEnabled(line);
  for (const auto& [key, btn] : _align_btns) btn->setEnabled(line);
  if (!line) {
    _show_size(std::nullopt);
    sel_hint->clear();
    // Without a line the eyedropper has nothing to colour: its button never
    // stays down while the canvas is in another mode (page change, picker).
    if (pick_btn->isChecked()) {
      const QSignalBlocker hold(pick_btn);
      pick_btn->setChecked(false);
      if (canvas->mode() == detail::CanvasMode::pick) canvas->set_mode(detail::CanvasMode::normal);
    }
    return;
  }

  {
    const QSignalBlocker hold(family_cb);
    const QString want = e ? QString::fromStdString(e->family) : QString();
    int idx = family_cb->findData(want);
    family_cb->setCurrentIndex(idx < 0 ? 0 : idx);
  }
  // The characters selected in the field count only once the line has an edit.
  bool ranged = false;
  int first = 0, picked = 0;
  if (e) {
    if (const auto range = _field_selection()) {
      ranged = true;
      first = range->first;
      picked = range->second - range->first;
    }
  }
  // The size, Ж, К and the colour all show the style of one character: the
  // first one selected, else the one at the caret.
  const std::optional<CharStyle> shown = e ? std::optional(_style_at(*e, ranged ? first : _caret_pos())) : std::nullopt;
  const double base_pt = b->pt;
  const double k = (shown && shown->k != 0.0) ? shown->k : 1.0;
  if (base_pt > 0)
    _show_size(std::nearbyint(base_pt * k * 10.0) / 10.0);
  else
    _show_size(std::nullopt);

  std::string colour;
  {
    const QSignalBlocker hb(bold_btn), hi(italic_btn);
    if (shown) {
      const CharStyle& s = *shown;
      bold_btn->setChecked(s.b);
      italic_btn->setChecked(s.i);
      colour = s.c;
    } else {
      bold_btn->setChecked(b->b);
      italic_btn->setChecked(false);
    }
  }
  _set_color_swatch(QString::fromStdString(!colour.empty() ? colour : (b->ink.empty() ? "#202020" : b->ink)));
  color_btn->setToolTip(tr8("Цвет текста: %1")
                            .arg(colour.empty() ? tr8("авто (со скана)") : QString::fromStdString(colour)));

  if (picked > 0)
    sel_hint->setText(tr8("Выделено %1 симв. — оформление применится только к ним").arg(picked));
  else if (_field && _field_box == _sel)
    sel_hint->setText(tr8("Выделите часть текста в поле — оформится только она"));
  else
    sel_hint->clear();

  const std::string want_align =
      (e && !e->align.empty()) ? e->align : (b->align.empty() ? std::string("left") : b->align);
  for (const auto& [key, btn] : _align_btns) {
    const QSignalBlocker hold(btn);
    btn->setChecked(key == want_align);
  }

  revert_btn->setEnabled(e != nullptr);
  delete_btn->setEnabled(!e || !_is_deleted(*e));
}

}  // namespace orvanta::retoucher

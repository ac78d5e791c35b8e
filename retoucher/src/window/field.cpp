// The in-place text field: a plain-text editor laid over the selected line in
// the line's own look, storing what is typed after each pause, committed by
// Enter (Ctrl+Enter in a block) and cancelled by Esc; and the character
// formats it shows, one per run of equally styled characters.
//
// The field holds exactly the text the model holds: what the model cannot
// hold is filtered out as it enters. The edit model counts code points;
// QTextCursor counts UTF-16 units. Every position crosses between the two
// here and nowhere else.
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

#include "canvas/edit_canvas.hpp"
#include "model/record_json.hpp"
#include "model/styles.hpp"
#include "theme.hpp"
#include "window/families.hpp"
#include "window/slot_guard.hpp"
#include "window/editor_window.hpp"

namespace orvanta::retoucher {

namespace {

QString tr8(const char* s) { return QString::fromUtf8(s); }

// UTF-16 position of code point `cp` of s, held inside the text.
int u16_at(const QString& s, long cp) {
  int u = 0;
  for (long k = 0; k < cp && u < s.size(); ++k)
    u += (s[u].isHighSurrogate() && u + 1 < s.size() && s[u + 1].isLowSurrogate()) ? 2 : 1;
  return u;
}

// Code points before UTF-16 position u of s.
int cp_at(const QString& s, int u) {
  int cp = 0;
  for (int k = 0; k < u && k < s.size(); ++k)
    if (!(s[k].isLowSurrogate() && k > 0 && s[k - 1].isHighSurrogate())) ++cp;
  return cp;
}

// What the field holds as the model stores it: line breaks as "\n", no other
// control characters, at most MAX_TEXT_LEN code points; `cut` tells whether
// the text was longer.
QString clean_text(const QString& raw, bool* cut) {
  if (cut) *cut = false;
  QString out;
  out.reserve(raw.size());
  long n = 0;
  for (int k = 0; k < raw.size(); ++k) {
    const QChar ch = raw[k];
    QString piece;
    if (ch == u'\r') {
      if (k + 1 < raw.size() && raw[k + 1] == u'\n') ++k;
      piece = QStringLiteral("\n");
    } else if (ch == QChar::ParagraphSeparator || ch == QChar::LineSeparator || ch == u'\n') {
      piece = QStringLiteral("\n");
    } else if (ch.category() == QChar::Other_Control) {
      continue;
    } else if (ch.isHighSurrogate() && k + 1 < raw.size() && raw[k + 1].isLowSurrogate()) {
      piece = raw.mid(k, 2);
      ++k;
    } else {
      piece = ch;
    }
    if (n == inkpatch::MAX_TEXT_LEN) {
      if (cut) *cut = true;
      break;
    }
    out += piece;
    ++n;
  }
  return out;
}

const char* const LINE_GONE = "Строки под полем правки больше нет — набранный текст не сохранён.";
const char* const TEXT_CUT = "Текст длиннее %1 символов — сохранены первые %1.";

}  // namespace

QString EditorWindow::_field_text() { return _field ? clean_text(_field->toPlainText(), nullptr) : QString(); }

// ----------------------------------------------------------------- opening --

void EditorWindow::_open_field(int i, std::optional<QPointF> click_pos) {
  const LineBox* b = _box(i);
  PageState* st = _st();
  if (!b || !st || st->base.empty()) return;
  const EditMap& edits = _edits();
  const auto it = edits.find(i);
  _field_snapshot.reset();
  if (it != edits.end()) _field_snapshot = edit_text(it->second);
  _field_box = i;
  const bool block = b->nb || (it != edits.end() && (it->second.frame ||
                                                      it->second.text.find('\n') != std::string::npos));
  const std::string text = it != edits.end() ? it->second.text : b->text;
  _last_sel.reset();

  auto* w = new QTextEdit(canvas);
  w->setAcceptRichText(false);
  w->setPlainText(QString::fromStdString(text));
  w->setLineWrapMode(block ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
  w->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  w->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  connect(w, &QTextEdit::textChanged, this, [this] {
    _filter_field_text();
    _on_field_typed();
  });
  _field_block = block;
  connect(w, &QTextEdit::selectionChanged, this, [this] { _remember_selection(); });
  connect(w, &QTextEdit::cursorPositionChanged, this, [this] { _remember_selection(); });
  _field = w;
  w->installEventFilter(this);
  _style_field();
  _place_field();
  w->show();
  w->setFocus();
  if (!block && click_pos) {
    const QPoint at = w->viewport()->mapFrom(canvas, click_pos->toPoint());
    w->setTextCursor(w->cursorForPosition(at));
  }
  if (!_live_timer) {
    _live_timer = new QTimer(this);
    _live_timer->setSingleShot(true);
    _live_timer->setInterval(400);
    connect(_live_timer, &QTimer::timeout, this, [this] { _store_field_live(); });
  }
  _sync_panel();  // the hint follows the open field even when the caret did not move
}

void EditorWindow::_place_field() {
  if (!_field || !_field_box) return;
  const LineBox* b = _box(_field_box);
  if (!b) return;
  const EditMap& edits = _edits();
  const auto it = edits.find(*_field_box);
  const LineEdit* e = it == edits.end() ? nullptr : &it->second;
  const QRectF r = (e && (e->frame || e->is_new)) ? canvas->frame_rect(*_field_box) : canvas->box_rect(*_field_box);
  const PageState* st = _st();
  const double W = (st && !st->base.empty()) ? st->base.cols : 1000.0;
  const double S = canvas->scale();
  int left, top, width, height;
  if (_field_block) {
    double f = 0.3;
    const LaidBlock* laid = st ? laid_at(*st, *_field_box) : nullptr;
    if (laid && laid->w != 0.0)
      f = laid->w;
    else if (b->mw != 0.0)
      f = b->mw;
    width = std::max(220, static_cast<int>(f * W * S));
    height = std::max(96, static_cast<int>(r.height() + 26));
    left = static_cast<int>(r.left()) - 4;
    top = static_cast<int>(r.top()) - 4;
  } else {
    const double room = b->mw;  // the markup always writes mw
    width = std::max(static_cast<int>(r.width() + 26), static_cast<int>(room * W * S));
    height = std::max(24, static_cast<int>(r.height() * 1.5) + 8);
    left = static_cast<int>(r.left()) - 5;
    top = static_cast<int>(r.center().y() - height / 2.0);
  }
  _field->setGeometry(left, top, width, height);
  canvas->set_field_rect(QRectF(_field->geometry()));
}

int EditorWindow::_field_px(const LineBox& b, double k) {
  const PageState* st = _st();
  const double H = (st && !st->base.empty()) ? st->base.rows : 1000.0;
  double on_screen = b.h * H * canvas->scale();
  // The box of a tilted line is taller than its letters, and its height would
  // give the field text far larger than the line (covering its neighbours).
  // The markup measures the letters' own size in points; where that is the
  // smaller size, the field takes it, as the page's new text does.
  const int dpi = (st && st->meta) ? st->meta->dpi : 0;
  if (dpi > 0 && std::isfinite(b.pt) && b.pt > 0)
    on_screen = std::min(on_screen, b.pt * dpi / 72.0 * 0.72 * canvas->scale());
  const double kk = std::clamp(std::isfinite(k) ? k : 1.0, 0.4, 3.0);
  const double px = std::nearbyint(on_screen / 0.72 * kk);
  if (!(px > 9)) return 9;  // NaN included
  return px < 4096 ? static_cast<int>(px) : 4096;
}

// ------------------------------------------------------------ live store --

void EditorWindow::_filter_field_text() {
  if (!_field || _filtering) return;
  const QString raw = _field->toPlainText();
  bool cut = false;
  if (clean_text(raw, &cut) == raw) return;
  // The same rules as clean_text, applied to the document in place, from
  // the end, so the caret, the selection and the formats stay where they are.
  struct Change {
    int at, len;
    QString with;
  };
  std::vector<Change> changes;
  long n = 0;
  for (int k = 0; k < raw.size(); ++k) {
    const QChar ch = raw[k];
    if (n == inkpatch::MAX_TEXT_LEN) {
      changes.push_back({k, static_cast<int>(raw.size()) - k, QString()});
      break;
    }
    if (ch == u'\t') {
      changes.push_back({k, 1, QStringLiteral(" ")});  // a Tab is a space on the page
    } else if (ch == u'\r') {
      const bool pair = k + 1 < raw.size() && raw[k + 1] == u'\n';
      changes.push_back({k, 1, pair ? QString() : QStringLiteral("\n")});
      if (pair) continue;  // the line feed after it is the break, counted there
    } else if (ch != u'\n' && ch.category() == QChar::Other_Control) {
      changes.push_back({k, 1, QString()});
      continue;
    } else if (ch.isHighSurrogate() && k + 1 < raw.size() && raw[k + 1].isLowSurrogate()) {
      ++k;
    }
    ++n;
  }
  _filtering = true;
  QTextCursor c(_field->document());
  // One step with the typing that brought the characters: the field's own
  // undo never brings them back.
  c.joinPreviousEditBlock();
  for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
    c.setPosition(it->at);
    c.setPosition(it->at + it->len, QTextCursor::KeepAnchor);
    if (it->with.isEmpty())
      c.removeSelectedText();
    else
      c.insertText(it->with);
  }
  c.endEditBlock();
  _filtering = false;
  if (cut) _set_status(tr8(TEXT_CUT).arg(inkpatch::MAX_TEXT_LEN));
}

void EditorWindow::_on_field_typed() {
  if (_live_timer) _live_timer->start();
}

void EditorWindow::_store_field_live() {
  guarded(*this, [&] {
    if (!_field || !_field_box) return;
    if (!_box(_field_box)) {
      // A redo removed the line under the field: nothing to store into.
      _set_status(tr8(LINE_GONE));
      return;
    }
    bool cut = false;
    const std::string text = clean_text(_field->toPlainText(), &cut).toStdString();
    if (cut) _set_status(tr8(TEXT_CUT).arg(inkpatch::MAX_TEXT_LEN));
    // The text as it stands makes no edit: a line merely opened stays unedited.
    const EditMap& edits = _edits();
    const auto it = edits.find(*_field_box);
    if ((it != edits.end() ? it->second.text : _box(_field_box)->text) == text) return;
    LineEdit& e = _ensure_edit(*_field_box);
    _remap_attrs(e, text);
    e.text = text;
    canvas->update();
    _sync_nav();
    _schedule_preview();
  });
}

// ----------------------------------------------------------------- closing --

void EditorWindow::_close_field(bool commit, bool keep_edit) {
  if (!_field) return;
  QTextEdit* w = _field;
  const std::optional<int> i = _field_box;
  bool cut = false;
  const std::string text = clean_text(w->toPlainText(), &cut).toStdString();
  _field = nullptr;
  _field_box.reset();
  canvas->set_field_rect(std::nullopt);
  if (_live_timer) _live_timer->stop();
  w->removeEventFilter(this);
  w->hide();
  w->deleteLater();
  if (!i || keep_edit) return;
  _last_sel.reset();
  EditMap& edits = _edits();
  if (!_box(i)) {
    // A redo removed the line (a new block) while its field was open: neither
    // the text nor the copy taken at opening has a line to go to.
    _set_status(tr8(LINE_GONE));
    _after_change(false);
    return;
  }
  if (commit) {
    LineEdit& e = _ensure_edit(*i);
    _remap_attrs(e, text);
    e.text = text;
    if (cut) _set_status(tr8(TEXT_CUT).arg(inkpatch::MAX_TEXT_LEN));
    _drop_if_noop(*i);
    const auto it = edits.find(*i);
    const std::optional<std::string> now =
        it == edits.end() ? std::nullopt : std::optional(edit_text(it->second));
    _after_change(now != _field_snapshot);
  } else {
    if (!_field_snapshot) {
      edits.erase(*i);
      _drop_synthetic(*i);
    } else {
      edits[*i] = edit_from_text(*_field_snapshot);
    }
    _after_change(false);
  }
}

bool EditorWindow::eventFilter(QObject* obj, QEvent* ev) {
  if (_field && obj == _field && ev->type() == QEvent::KeyPress) {
    const auto* k = static_cast<QKeyEvent*>(ev);
    if (k->key() == Qt::Key_Escape) {
      guarded(*this, [&] { _close_field(false); });
      return true;
    }
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      if (_field_block && !(k->modifiers() & Qt::ControlModifier)) return false;
      guarded(*this, [&] { _close_field(true); });
      return true;
    }
  }
  return QDialog::eventFilter(obj, ev);
}

// ------------------------------------------------- selection in the field --

std::optional<std::pair<int, int>> EditorWindow::_field_selection() {
  if (!_field || _field_box != _sel) return std::nullopt;
  const QTextCursor c = _field->textCursor();
  if (c.hasSelection()) {
    const QString t = _field->toPlainText();
    return std::pair{cp_at(t, c.selectionStart()), cp_at(t, c.selectionEnd())};
  }
  if (_field->hasFocus()) return std::nullopt;
  return _last_sel;
}

int EditorWindow::_caret_pos() {
  if (!_field || _field_box != _sel) return 0;
  return cp_at(_field->toPlainText(), _field->textCursor().position());
}

void EditorWindow::select_in_field(int a, int b) {
  if (!_field) return;
  const QString t = _field->toPlainText();
  QTextCursor c = _field->textCursor();
  // Positions past the end stop at the end, as a user's selection would.
  c.setPosition(u16_at(t, std::max(a, 0)));
  c.setPosition(u16_at(t, std::max(b, 0)), QTextCursor::KeepAnchor);
  _field->setTextCursor(c);
  _remember_selection();
}

void EditorWindow::_remember_selection() {
  if (!_field) return;
  const QTextCursor c = _field->textCursor();
  std::optional<std::pair<int, int>> cand;
  if (c.hasSelection()) {
    const QString t = _field->toPlainText();
    cand = std::pair{cp_at(t, c.selectionStart()), cp_at(t, c.selectionEnd())};
  }
  if (cand || _field->hasFocus()) _last_sel = cand;
  _sync_panel();
}

// ------------------------------------------------------------ field look --

QFont EditorWindow::_char_font(const CharStyle& style, const LineBox& b) {
  std::string key = style.f;
  if (key.empty()) key = b.ff;
  if (key.empty()) key = "serif";
  detail::install_family_standins();
  QFont f(detail::qt_family(key));
  f.setPixelSize(_field_px(b, style.k != 0.0 ? style.k : 1.0));
  f.setBold(style.b);
  f.setItalic(style.i);
  return f;
}

void EditorWindow::_style_field() {
  if (!_field || !_field_box) return;
  const LineBox* b = _box(_field_box);
  if (!b) return;
  const EditMap& edits = _edits();
  const auto it = edits.find(*_field_box);
  const LineEdit e = it == edits.end() ? LineEdit{} : it->second;
  const QFont font = _char_font(_base_style(e), *b);
  _field->setFont(font);
  const std::string ink = !e.color.empty() ? e.color : (b->ink.empty() ? "#202020" : b->ink);
  const std::string paper = b->bg.empty() ? "#ffffff" : b->bg;
  // The font goes into the field's own sheet too: the application sheet sets
  // a font family for every widget, which would win over setFont.
  _field->setStyleSheet(QStringLiteral("background: ") + QString::fromStdString(paper) +
                        QStringLiteral("; color: ") + QString::fromStdString(ink) +
                        QStringLiteral("; border: 1.5px solid ") + theme::ACCENT +
                        QStringLiteral(";border-radius: 3px; padding: 0 3px; selection-background-color:#BBD0F8;") +
                        QStringLiteral(" font-family: \"%1\"; font-size: %2px; font-weight: %3; font-style: %4;")
                            .arg(font.family())
                            .arg(font.pixelSize())
                            .arg(font.bold() ? QStringLiteral("bold") : QStringLiteral("normal"))
                            .arg(font.italic() ? QStringLiteral("italic") : QStringLiteral("normal")));
  _apply_field_format();
}

void EditorWindow::_apply_field_format() {
  if (!_field || !_field_box) return;
  const EditMap& edits = _edits();
  const auto it = edits.find(*_field_box);
  const LineBox* b = _box(_field_box);
  if (it == edits.end() || !b) return;
  const LineEdit& e = it->second;
  const std::vector<CharStyle> attrs = char_styles(e);
  const QString text = _field->toPlainText();
  if (text.toStdString() != e.text || attrs.empty()) return;
  const QColor ink(QString::fromStdString(b->ink.empty() ? "#202020" : b->ink));
  const QTextCursor saved = _field->textCursor();
  const int s0 = saved.selectionStart(), s1 = saved.selectionEnd();
  const QSignalBlocker block(_field);
  // The formats show the edit's styles; they are no typing, and the field's
  // own undo must not take them back while the edit keeps them. (Turning
  // undo off clears the field's undo; the history undoes a style.)
  _field->document()->setUndoRedoEnabled(false);
  const size_t n = attrs.size();
  for (size_t pos = 0; pos < n;) {
    size_t end = pos + 1;
    while (end < n && attrs[end] == attrs[pos]) ++end;
    QTextCharFormat fmt;
    fmt.setFont(_char_font(attrs[pos], *b));
    fmt.setForeground(attrs[pos].c.empty() ? ink : QColor(QString::fromStdString(attrs[pos].c)));
    QTextCursor c(_field->document());
    c.setPosition(u16_at(text, static_cast<long>(pos)));
    c.setPosition(u16_at(text, static_cast<long>(end)), QTextCursor::KeepAnchor);
    c.setCharFormat(fmt);
    pos = end;
  }
  _field->document()->setUndoRedoEnabled(true);
  // Back to the saved range, anchored at its start.
  QTextCursor c = _field->textCursor();
  c.setPosition(s0);
  if (s1 != s0) c.setPosition(s1, QTextCursor::KeepAnchor);
  _field->setTextCursor(c);
}

}  // namespace orvanta::retoucher

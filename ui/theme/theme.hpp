// The look of the desktop program and the page editor: palette, stylesheet,
// line icons drawn from SVG, the application icon and the logo.
#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

namespace orvanta::theme {

inline const QString ACCENT = "#2563EB";
inline const QString ACCENT_HOVER = "#1D4ED8";
inline const QString ACCENT_PRESSED = "#1E40AF";
inline const QString INK = "#374151";
inline const QString MUTED = "#6B7280";
inline const QString BG = "#F4F5F7";
inline const QString CARD = "#FFFFFF";
inline const QString BORDER = "#E6E8EB";
inline const QString BORDER_BTN = "#D6D9DE";

// Line icons: SVG fragments on a 24-unit grid, stroked by the wrapper.
extern const QString ICON_FOLDER, ICON_SCAN, ICON_SAVE, ICON_IMAGE, ICON_FILE, ICON_WORD, ICON_EXCEL,
    ICON_TEXT, ICON_ARROW, ICON_EDIT, ICON_CROP, ICON_ALIGN_L, ICON_ALIGN_C, ICON_ALIGN_R, ICON_ALIGN_J;

inline const QString LOGO_FILE = "logo.png";
inline const QString LOGO_MARK_FILE = "logo_mark.png";

// The application stylesheet.
const QString& STYLESHEET();

QPixmap svg_pixmap(const QString& paths, const QString& color = INK, int size = 20, int scale = 3);
QIcon svg_icon(const QString& paths, const QString& color = INK, int size = 20, int scale = 3);
QPixmap _render_svg(const QString& svg, int size, int scale);
QIcon _vector_app_icon();
std::optional<QImage> _load_image(const QString& path);
std::optional<QImage> _logo_image();
std::optional<QImage> _mark_image();
// Content mask as a height x width grid of flags, or nothing.
std::optional<std::vector<std::vector<bool>>> _content_mask(const QImage& image);
QRect _bbox_from_mask(const std::vector<std::vector<bool>>& mask, const QRect& full);
QRect _content_bbox(const QImage& image);
QRect _icon_region(const QImage& image);
std::optional<QPixmap> logo_pixmap(int width = 360, int scale = 2);
std::optional<QImage> _mark_square_image();
QIcon app_icon();
QPixmap brand_pixmap(int size = 64, int scale = 3);

// The folder where "logo.png" and "logo_mark.png" are looked up (the
// program's own folder by default).
void set_asset_dir(const QString& dir);
QString asset_dir();

}  // namespace orvanta::theme

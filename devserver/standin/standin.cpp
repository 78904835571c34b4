// Draws the stand-in pictures and animations that the server double's assets archive carries:
// every picture under the name the program reads it by, as WebP with a "_night" variant where
// the program asks for one, flat shapes in the code's colour with its number; and small Lottie
// animations made only of shapes and keyframes. The real pack replaces these files under the
// same names without any change to the program.
//
//   standin <assets folder> <packaged images folder>
//
// writes <assets>/image/<folder>/<name>[_night].webp, <assets>/lottie/<name>.json and the
// packaged <images>/general/img_logo.png and img_line.png. Run again after changing a picture;
// the output is committed.

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cmath>
#include <functional>
#include <vector>

namespace {

enum class Kind {
  binder, binderAdd, binderBroken, contact, cabinet, door, door2, doorPreview, door2Preview, board, sign, back,
  wallBorder, wallBrick, logo, line, wallpaper, label, detailLabel, filePreview, placeholder, template_,
};

struct Picture {
  QString name;  // path under image/ without ".webp"
  Kind kind;
  QSize size;
  QColor colour;
  int number;
  bool night;  // also a "<name>_night" variant
};

// The binder colours 1 to 20 (shade 600 of the material swatches, then black); 21 to 48 go
// round the hue circle.
QColor binderColour(int code) {
  static const QRgb table[] = {0xE53935, 0xD81B60, 0x8E24AA, 0x5E35B1, 0x3949AB, 0x1E88E5, 0x039BE5,
                               0x00ACC1, 0x00897B, 0x43A047, 0x7CB342, 0xC0CA33, 0xFDD835, 0xFFB300,
                               0xFB8C00, 0xF4511E, 0x6D4C41, 0x757575, 0x546E7A, 0x000000};
  if (code >= 1 && code <= 20) return QColor(table[code - 1]);
  return QColor::fromHsv(((code - 21) * 360 / 28) % 360, 170, 200);
}

// The shelf numbers 0 to 7 of the cabinet, board, sign and wall pictures.
QColor shelfColour(int n) {
  static const QRgb table[] = {0x8D6E63, 0xC62828, 0x6A1B9A, 0x1565C0, 0x00695C, 0x558B2F, 0xF9A825, 0x546E7A};
  return QColor(table[std::clamp(n, 0, 7)]);
}

QColor labelColour(const QString& name) {
  if (name == QLatin1String("red")) return QColor(0xAD1457);
  if (name == QLatin1String("purple")) return QColor(0x6A1B9A);
  if (name == QLatin1String("green")) return QColor(0x2E7D32);
  if (name == QLatin1String("yellow")) return QColor(0xF9A825);
  if (name == QLatin1String("orange")) return QColor(0xEF6C00);
  return QColor(0x1565C0);
}

QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

std::vector<Picture> pictures() {
  std::vector<Picture> list;
  const auto add = [&list](QString name, Kind kind, QSize size, QColor colour, int number, bool night) {
    list.push_back({std::move(name), kind, size, colour, number, night});
  };
  for (int code = 1; code <= 48; ++code)
    add(QStringLiteral("folvan/img_folvan_") + two(code), Kind::binder, {120, 160}, binderColour(code), code, true);
  add(QStringLiteral("folvan/img_folvan_add"), Kind::binderAdd, {120, 160}, QColor(0x9E9E9E), 0, true);
  add(QStringLiteral("folvan/img_folvan_broken"), Kind::binderBroken, {120, 160}, QColor(0x757575), 0, false);
  add(QStringLiteral("folvan/img_contact_t"), Kind::contact, {120, 160}, QColor(0x4E342E), 0, true);
  for (int n = 0; n <= 6; ++n) {
    const QString base = QStringLiteral("shelves/img_shelves") + two(n);
    add(base, Kind::cabinet, {300, 420}, shelfColour(n), n, true);
    add(base + QStringLiteral("_door"), Kind::door, {300, 420}, shelfColour(n), n, false);
    add(base + QStringLiteral("_door2"), Kind::door2, {300, 420}, shelfColour(n), n, false);
    add(base + QStringLiteral("_door_preview"), Kind::doorPreview, {150, 210}, shelfColour(n), n, false);
    add(base + QStringLiteral("_door2_preview"), Kind::door2Preview, {150, 210}, shelfColour(n), n, false);
  }
  for (int n = 1; n <= 7; ++n) {
    add(QStringLiteral("shelf/img_shelf_") + two(n), Kind::board, {300, 28}, shelfColour(n), n, false);
    add(QStringLiteral("sign/img_sign_") + two(n), Kind::sign, {220, 64}, shelfColour(n), n, false);
    add(QStringLiteral("shelves_back/img_back") + two(n), Kind::back, {160, 160}, shelfColour(n), n, true);
  }
  add(QStringLiteral("general/img_wall_border"), Kind::wallBorder, {64, 24}, QColor(0x795548), 0, true);
  add(QStringLiteral("general/img_wall_brick"), Kind::wallBrick, {128, 64}, QColor(0xBF8A6F), 0, true);
  add(QStringLiteral("general/img_logo"), Kind::logo, {180, 180}, QColor(0x0D47A1), 0, false);
  add(QStringLiteral("general/img_line"), Kind::line, {48, 48}, QColor(0x90A4AE), 0, true);
  for (int n = 1; n <= 20; ++n)
    add(QStringLiteral("wallpaper/img_wall_") + two(n), Kind::wallpaper, {200, 200},
        QColor::fromHsv((n * 47) % 360, 60, 235), n, true);
  for (const char* colour : {"red", "purple", "green", "yellow", "orange", "blue"}) {
    for (const char* mode : {"_day", "_night"}) {
      const QColor c = labelColour(QLatin1String(colour));
      add(QStringLiteral("label/img_file_label_") + QLatin1String(colour) + QLatin1String(mode), Kind::label,
          {64, 24}, mode[1] == 'n' ? c.darker(140) : c, 0, false);
      add(QStringLiteral("label/img_file_detail_label_") + QLatin1String(colour) + QLatin1String(mode),
          Kind::detailLabel, {128, 36}, mode[1] == 'n' ? c.darker(140) : c, 0, false);
    }
  }
  for (int n = 1; n <= 6; ++n) {
    const QColor c = QColor::fromHsv((n * 60) % 360, 150, 210);
    add(QStringLiteral("file/img_file_preview_") + QString::number(n) + QStringLiteral("_day"), Kind::filePreview,
        {120, 160}, c, n, false);
    add(QStringLiteral("file/img_file_preview_") + QString::number(n) + QStringLiteral("_night"),
        Kind::filePreview, {120, 160}, c.darker(150), n, false);
  }
  int k = 0;
  for (const char* name : {"folvan_empty", "bin_empty", "pin_empty", "search_empty", "empty_search", "draft_empty"})
    add(QStringLiteral("placeholder/") + QLatin1String(name), Kind::placeholder, {400, 400},
        QColor::fromHsv((k++ * 55 + 200) % 360, 80, 200), k, false);
  for (int n = 1; n <= 4; ++n)
    add(QStringLiteral("instagram/insta_template_") + QString::number(n), Kind::template_, {300, 300},
        QColor::fromHsv((n * 80 + 20) % 360, 160, 200), n, true);
  return list;
}

// Night pictures: the same shapes, dimmer and on dark grounds.
QColor tone(const QColor& c, bool night) { return night ? c.darker(165) : c; }

void numberText(QPainter& p, const QRectF& r, int n, const QColor& colour, int pixelSize) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(pixelSize);
  font.setBold(true);
  p.setFont(font);
  p.setPen(colour);
  p.drawText(r, Qt::AlignCenter, QString::number(n));
}

// The label spans the area where the binder's title is written over the picture; the number
// stands below it so that it never lies under the title.
void drawBinder(QPainter& p, const QSize& s, const QColor& c, int number, bool night) {
  const qreal w = s.width(), h = s.height();
  const QRectF body(w * 0.08, h * 0.04, w * 0.84, h * 0.92);
  p.setPen(Qt::NoPen);
  p.setBrush(tone(c, night));
  p.drawRoundedRect(body, 8, 8);
  p.setBrush(tone(c.darker(135), night));
  p.drawRoundedRect(QRectF(body.right() - w * 0.1, body.top(), w * 0.1, body.height()), 8, 8);
  p.setBrush(tone(QColor(0xCFD8DC), night));
  p.drawEllipse(QPointF(body.right() - w * 0.05, h * 0.75), 6, 6);
  // At night the label is dark, so the light night text written on it reads.
  p.setBrush(night ? QColor(0x263238) : QColor(250, 250, 250));
  p.drawRoundedRect(QRectF(w * 0.14, h * 0.18, w * 0.72, h * 0.43), 4, 4);
  if (number > 0) numberText(p, QRectF(w * 0.14, h * 0.64, w * 0.6, h * 0.24), number, tone(QColor(250, 250, 250), night), 22);
}

void drawCabinet(QPainter& p, const QSize& s, const QColor& c, int n, bool night) {
  const QRectF outer(6, 6, s.width() - 12, s.height() - 12);
  p.setPen(Qt::NoPen);
  p.setBrush(tone(c.darker(130), night));
  p.drawRoundedRect(outer, 6, 6);
  const QRectF inner = outer.adjusted(16, 16, -16, -16);
  p.setBrush(tone(c.lighter(160), night));
  p.drawRect(inner);
  p.setBrush(tone(c.darker(115), night));
  for (int i = 1; i <= 3; ++i) p.drawRect(QRectF(inner.left(), inner.top() + inner.height() * i / 4 - 6, inner.width(), 12));
  numberText(p, QRectF(inner.left(), inner.top(), inner.width(), inner.height() / 4 - 6), n, tone(c.darker(160), night), 28);
}

// A door drawn over the open cabinet is a frame with glass, so the binders behind it show; its
// preview, shown alone, is closed.
void drawDoor(QPainter& p, const QSize& s, const QColor& c, int n, bool two, bool glass) {
  const QRectF outer(s.width() * 0.02, s.height() * 0.014, s.width() * 0.96, s.height() * 0.972);
  const qreal m = s.width() * 0.05;
  const QRectF inner = outer.adjusted(m, m, -m, -m);
  p.setPen(Qt::NoPen);
  QPainterPath frame;
  frame.setFillRule(Qt::OddEvenFill);
  frame.addRoundedRect(outer, 6, 6);
  if (glass) frame.addRect(inner);
  p.setBrush(c.darker(130));
  p.drawPath(frame);
  const QColor pane = glass ? QColor(255, 255, 255, 36) : c;
  p.setPen(QPen(c.darker(160), std::max(1.0, s.width() / 150.0)));
  if (two) {
    p.setBrush(pane);
    p.drawRect(inner);
    if (!glass) {
      p.setBrush(c.lighter(140));
      p.drawRect(QRectF(outer.left() + 2 * m, outer.top() + 2 * m, outer.width() - 4 * m, outer.height() * 0.3));
    }
    p.setBrush(QColor(0xFFD54F));
    p.drawEllipse(QPointF(outer.left() + 2.2 * m, outer.center().y()), m * 0.4, m * 0.4);
  } else {
    // Two glass leaves meet in a thin line, so that no binder column is hidden behind a post.
    const qreal half = outer.width() / 2;
    p.setBrush(pane);
    if (glass) {
      p.drawRect(QRectF(inner.left(), inner.top(), inner.width() / 2, inner.height()));
      p.drawRect(QRectF(inner.center().x(), inner.top(), inner.width() / 2, inner.height()));
    } else {
      p.drawRect(QRectF(outer.left() + m, outer.top() + m, half - 1.5 * m, outer.height() - 2 * m));
      p.drawRect(QRectF(outer.center().x() + m / 2, outer.top() + m, half - 1.5 * m, outer.height() - 2 * m));
    }
    p.setBrush(QColor(0xFFD54F));
    p.drawEllipse(QPointF(outer.center().x() - m, outer.center().y()), m * 0.4, m * 0.4);
    p.drawEllipse(QPointF(outer.center().x() + m, outer.center().y()), m * 0.4, m * 0.4);
  }
  if (glass) {
    numberText(p, QRectF(outer.left(), outer.top(), outer.width(), m), n, QColor(255, 255, 255, 220),
               static_cast<int>(m * 0.8));
  } else {
    numberText(p, QRectF(outer.left(), outer.bottom() - outer.height() * 0.25, outer.width(), outer.height() * 0.2), n,
               QColor(255, 255, 255, 220), static_cast<int>(s.width() / 8));
  }
}

void drawPicture(QPainter& p, const Picture& pic, bool night) {
  const QSize s = pic.size;
  const QColor c = pic.colour;
  const QRectF all(0, 0, s.width(), s.height());
  p.setRenderHint(QPainter::Antialiasing);
  switch (pic.kind) {
    case Kind::binder: drawBinder(p, s, c, pic.number, night); break;
    case Kind::binderAdd: {
      p.setPen(QPen(tone(c, night), 4, Qt::DashLine));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(all.adjusted(12, 8, -12, -8), 8, 8);
      p.setPen(QPen(tone(c, night), 8, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(s.width() / 2.0, 55), QPointF(s.width() / 2.0, 105));
      p.drawLine(QPointF(s.width() / 2.0 - 25, 80), QPointF(s.width() / 2.0 + 25, 80));
      break;
    }
    case Kind::binderBroken: {
      drawBinder(p, s, c, 0, false);
      p.setPen(QPen(QColor(0xB71C1C), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      QPainterPath crack;
      crack.moveTo(40, 10);
      crack.lineTo(60, 50);
      crack.lineTo(45, 85);
      crack.lineTo(70, 120);
      crack.lineTo(58, 150);
      p.drawPath(crack);
      break;
    }
    case Kind::contact: {
      drawBinder(p, s, c, 0, night);
      p.setPen(Qt::NoPen);
      p.setBrush(tone(QColor(0xFFE0B2), night));
      p.drawEllipse(QPointF(52, 115), 9, 9);
      p.drawRoundedRect(QRectF(37, 126, 30, 18), 9, 9);
      break;
    }
    case Kind::cabinet: drawCabinet(p, s, c, pic.number, night); break;
    case Kind::door: drawDoor(p, s, c, pic.number, false, true); break;
    case Kind::doorPreview: drawDoor(p, s, c, pic.number, false, false); break;
    case Kind::door2: drawDoor(p, s, c, pic.number, true, true); break;
    case Kind::door2Preview: drawDoor(p, s, c, pic.number, true, false); break;
    case Kind::board: {
      p.setPen(Qt::NoPen);
      p.setBrush(c.darker(120));
      p.drawRoundedRect(all.adjusted(0, 2, 0, 0), 4, 4);
      p.setBrush(c.lighter(120));
      p.drawRect(QRectF(0, 2, s.width(), 8));
      numberText(p, all.adjusted(0, 6, 0, 0), pic.number, QColor(255, 255, 255, 200), 16);
      break;
    }
    case Kind::sign: {
      p.setPen(QPen(c.darker(160), 3));
      p.setBrush(c);
      p.drawRoundedRect(all.adjusted(4, 4, -4, -4), 14, 14);
      p.setPen(QPen(QColor(255, 255, 255, 160), 2));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(all.adjusted(10, 10, -10, -10), 10, 10);
      numberText(p, all, pic.number, Qt::white, 26);
      break;
    }
    case Kind::back: {
      const QColor ground = night ? c.darker(300) : c.lighter(175);
      p.fillRect(all, ground);
      p.setPen(QPen(night ? c.darker(220) : c.lighter(140), 2));
      for (int x = -s.height(); x < s.width(); x += 20) p.drawLine(QPointF(x, s.height()), QPointF(x + s.height(), 0));
      break;
    }
    case Kind::wallBorder: {
      p.fillRect(all, tone(c, night));
      p.fillRect(QRectF(0, 0, s.width(), 5), tone(c.lighter(140), night));
      p.fillRect(QRectF(0, s.height() - 5, s.width(), 5), tone(c.darker(140), night));
      break;
    }
    case Kind::wallBrick: {
      p.fillRect(all, tone(QColor(0xD7CCC8), night));
      p.setPen(Qt::NoPen);
      p.setBrush(tone(c, night));
      for (int row = 0; row < 4; ++row)
        for (int col = -1; col < 3; ++col) {
          const qreal x = col * 64 + (row % 2 ? 32 : 0) + 2;
          p.drawRect(QRectF(x, row * 16 + 2, 60, 12));
        }
      break;
    }
    case Kind::logo: {
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawRoundedRect(all.adjusted(10, 10, -10, -10), 36, 36);
      p.setBrush(Qt::white);
      p.drawRoundedRect(QRectF(55, 40, 60, 90), 8, 8);
      p.setBrush(QColor(0x64B5F6));
      p.drawRoundedRect(QRectF(103, 40, 20, 90), 6, 6);
      p.setBrush(QColor(0x0D47A1));
      p.drawRect(QRectF(65, 58, 30, 8));
      p.drawRect(QRectF(65, 74, 22, 8));
      break;
    }
    case Kind::line: {
      p.setPen(QPen(night ? QColor(255, 255, 255, 14) : QColor(c.red(), c.green(), c.blue(), 40), 1.2));
      p.drawLine(QPointF(0, s.height()), QPointF(s.width(), 0));
      break;
    }
    case Kind::wallpaper: {
      const QColor ground = night ? c.darker(320) : c;
      p.fillRect(all, ground);
      p.setPen(Qt::NoPen);
      p.setBrush(night ? c.darker(240) : c.darker(112));
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
          QPainterPath diamond;
          const QPointF m(x * 50 + 25, y * 50 + 25);
          diamond.moveTo(m + QPointF(0, -14));
          diamond.lineTo(m + QPointF(14, 0));
          diamond.lineTo(m + QPointF(0, 14));
          diamond.lineTo(m + QPointF(-14, 0));
          diamond.closeSubpath();
          p.drawPath(diamond);
        }
      numberText(p, QRectF(0, 0, 50, 50), pic.number, night ? c.darker(150) : c.darker(170), 18);
      break;
    }
    case Kind::label:
    case Kind::detailLabel: {
      QPainterPath tag;
      tag.moveTo(0, 0);
      tag.lineTo(s.width(), 0);
      tag.lineTo(s.width() - s.height() / 2.0, s.height() / 2.0);
      tag.lineTo(s.width(), s.height());
      tag.lineTo(0, s.height());
      tag.closeSubpath();
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawPath(tag);
      break;
    }
    case Kind::filePreview: {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0, 0, 0, 40));
      p.drawRoundedRect(all.adjusted(8, 8, -4, -4), 6, 6);
      p.setBrush(c.lightness() < 100 ? QColor(0x37474F) : QColor(0xFAFAFA));
      p.drawRoundedRect(all.adjusted(4, 4, -8, -8), 6, 6);
      p.setBrush(c);
      p.drawRoundedRect(QRectF(4, 4, s.width() - 12, 34), 6, 6);
      p.setBrush(QColor(0x90A4AE));
      for (int i = 0; i < 5; ++i) p.drawRect(QRectF(16, 52 + i * 18, s.width() - (i % 2 ? 48 : 36), 6));
      numberText(p, QRectF(4, 4, s.width() - 12, 34), pic.number, Qt::white, 20);
      break;
    }
    case Kind::placeholder: {
      p.setPen(Qt::NoPen);
      p.setBrush(c.lighter(150));
      p.drawEllipse(all.adjusted(40, 40, -40, -40));
      p.setBrush(c);
      p.drawRoundedRect(QRectF(130, 150, 140, 110), 12, 12);
      p.setBrush(c.darker(130));
      p.drawRect(QRectF(130, 150, 140, 22));
      numberText(p, QRectF(130, 172, 140, 88), pic.number, Qt::white, 40);
      break;
    }
    case Kind::template_: {
      p.fillRect(all, tone(QColor(0xF5F5F5), night));
      p.fillRect(QRectF(0, 0, s.width(), 60), tone(c, night));
      p.setPen(Qt::NoPen);
      p.setBrush(tone(c.lighter(150), night));
      p.drawRoundedRect(QRectF(20, 80, 260, 140), 10, 10);
      p.setBrush(tone(QColor(0xB0BEC5), night));
      p.drawRect(QRectF(20, 240, 180, 12));
      p.drawRect(QRectF(20, 262, 120, 12));
      numberText(p, QRectF(0, 0, s.width(), 60), pic.number, Qt::white, 30);
      break;
    }
  }
}

bool writePicture(const Picture& pic, bool night, const QString& path, const char* format) {
  QImage image(pic.size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    drawPicture(p, pic, night);
  }
  QDir().mkpath(QFileInfo(path).absolutePath());
  return image.save(path, format, format[0] == 'W' ? 90 : -1);
}

// --- animations --------------------------------------------------------------------------

// JSON text built in the order written: the Lottie reader wants "ty" ahead of the other keys,
// which a sorted JSON object would not keep.
struct J {
  QString text;
  bool isEmpty() const { return text.isEmpty(); }
};

J num(double v) { return {QString::number(v, 'g', 10)}; }
J str(const QString& v) { return {QLatin1Char('"') + v + QLatin1Char('"')}; }
J arr(const std::vector<J>& items) {
  QStringList parts;
  for (const J& j : items) parts << j.text;
  return {QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']')};
}
J obj(const std::vector<std::pair<const char*, J>>& members) {
  QStringList parts;
  for (const auto& [key, value] : members) parts << QLatin1Char('"') + QLatin1String(key) + QStringLiteral("\":") + value.text;
  return {QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}')};
}

J vec(std::initializer_list<double> values) {
  std::vector<J> items;
  for (double v : values) items.push_back(num(v));
  return arr(items);
}

J still(const J& value) { return obj({{"a", num(0)}, {"k", value}}); }
J still(double value) { return still(num(value)); }

// Keyframes: (frame, value) pairs, eased in and out.
J keys(const std::vector<std::pair<int, J>>& frames) {
  std::vector<J> k;
  for (size_t i = 0; i + 1 < frames.size(); ++i) {
    k.push_back(obj({{"t", num(frames[i].first)},
                     {"s", frames[i].second},
                     {"e", frames[i + 1].second},
                     {"i", obj({{"x", vec({0.5})}, {"y", vec({0.5})}})},
                     {"o", obj({{"x", vec({0.5})}, {"y", vec({0.5})}})}}));
  }
  k.push_back(obj({{"t", num(frames.back().first)}}));
  return obj({{"a", num(1)}, {"k", arr(k)}});
}

J rgba(const QColor& c) { return vec({c.redF(), c.greenF(), c.blueF(), 1}); }

struct Shape {
  enum Type { rect, ellipse } type;
  double w, h, x, y, radius;
};

struct Motion {
  J position = still(vec({100, 100, 0}));
  J rotation = still(0);
  J scale = still(vec({100, 100, 100}));
  J opacity = still(100);
  J anchor = still(vec({0, 0, 0}));
  J colour;  // animated fill colour; the fixed one when empty
};

J layer(int index, const QString& name, const std::vector<Shape>& shapes, const QColor& fill, const Motion& motion,
        int frames) {
  std::vector<J> items;
  for (const Shape& s : shapes) {
    if (s.type == Shape::rect)
      items.push_back(obj({{"ty", str("rc")}, {"nm", str("r")}, {"d", num(1)}, {"s", still(vec({s.w, s.h}))},
                           {"p", still(vec({s.x, s.y}))}, {"r", still(s.radius)}}));
    else
      items.push_back(obj({{"ty", str("el")}, {"nm", str("e")}, {"d", num(1)}, {"s", still(vec({s.w, s.h}))},
                           {"p", still(vec({s.x, s.y}))}}));
  }
  items.push_back(obj({{"ty", str("fl")}, {"nm", str("f")}, {"c", motion.colour.isEmpty() ? still(rgba(fill)) : motion.colour},
                       {"o", still(100)}, {"r", num(1)}}));
  items.push_back(obj({{"ty", str("tr")}, {"nm", str("t")}, {"p", still(vec({0, 0}))}, {"a", still(vec({0, 0}))},
                       {"s", still(vec({100, 100}))}, {"r", still(0)}, {"o", still(100)}}));
  const J group = obj({{"ty", str("gr")}, {"nm", str(name)}, {"it", arr(items)}});
  return obj({{"ddd", num(0)},
              {"ind", num(index)},
              {"ty", num(4)},
              {"nm", str(name)},
              {"sr", num(1)},
              {"ks", obj({{"o", motion.opacity}, {"r", motion.rotation}, {"p", motion.position}, {"a", motion.anchor},
                          {"s", motion.scale}})},
              {"ao", num(0)},
              {"shapes", arr({group})},
              {"ip", num(0)},
              {"op", num(frames)},
              {"st", num(0)},
              {"bm", num(0)}});
}

struct Animation {
  QString name;
  int frames;
  J layers;  // front first
};

Animation anim(const QString& name, int frames, const std::vector<J>& layers) { return {name, frames, arr(layers)}; }

// A waste bin in `colour` whose lid lifts and drops while the bin shakes.
Animation binAnimation(const QString& name, const QColor& colour) {
  const int n = 60;
  Motion lid;
  lid.position = keys({{0, vec({100, 62, 0})}, {15, vec({100, 40, 0})}, {45, vec({100, 40, 0})}, {n, vec({100, 62, 0})}});
  lid.rotation = keys({{0, vec({0})}, {15, vec({-20})}, {45, vec({-20})}, {n, vec({0})}});
  Motion body;
  body.rotation = keys({{0, vec({0})}, {20, vec({-6})}, {30, vec({6})}, {40, vec({-6})}, {n, vec({0})}});
  body.position = still(vec({100, 120, 0}));
  return anim(name, n,
              {layer(1, "lid", {{Shape::rect, 96, 14, 0, 0, 4}, {Shape::rect, 30, 10, 0, -10, 3}}, colour.darker(130), lid, n),
               layer(2, "bin", {{Shape::rect, 80, 96, 0, 0, 8}}, colour, body, n)});
}

// A disc in `colour` that grows and fades in, with a ring turning around it.
Animation pulseAnimation(const QString& name, const QColor& colour, int n = 60) {
  Motion disc;
  disc.scale = keys({{0, vec({70, 70, 100})}, {n / 2, vec({100, 100, 100})}, {n, vec({70, 70, 100})}});
  Motion ring;
  ring.rotation = keys({{0, vec({0})}, {n, vec({360})}});
  return anim(name, n,
              {layer(1, "mark", {{Shape::rect, 24, 24, 0, -70, 6}}, colour.darker(140), ring, n),
               layer(2, "disc", {{Shape::ellipse, 110, 110, 0, 0, 0}}, colour, disc, n)});
}

std::vector<Animation> animations() {
  std::vector<Animation> list;
  const QColor blue(0x1565C0), red(0xE53935), green(0x43A047), orange(0xFB8C00), purple(0x8E24AA), grey(0x78909C);

  {  // The logo turning round while it settles in the middle.
    const int n = 90;
    Motion logo;
    logo.rotation = keys({{0, vec({0})}, {60, vec({360})}, {n, vec({360})}});
    logo.scale = keys({{0, vec({40, 40, 100})}, {60, vec({100, 100, 100})}, {n, vec({100, 100, 100})}});
    Motion page;
    page.position = still(vec({100, 100, 0}));
    list.push_back(anim("anim_logo_roll", n,
                        {layer(1, "binder", {{Shape::rect, 40, 60, -6, 0, 6}}, Qt::white, logo, n),
                         layer(2, "logo", {{Shape::rect, 120, 120, 0, 0, 28}}, QColor(0x0D47A1), logo, n)}));
  }
  {  // A sheet unrolling downwards from the top edge.
    const int n = 90;
    Motion sheet;
    sheet.anchor = still(vec({0, -80, 0}));
    sheet.position = still(vec({100, 20, 0}));
    sheet.scale = keys({{0, vec({100, 0, 100})}, {60, vec({100, 100, 100})}, {n, vec({100, 100, 100})}});
    Motion roll;
    roll.position = keys({{0, vec({100, 20, 0})}, {60, vec({100, 180, 0})}, {n, vec({100, 180, 0})}});
    list.push_back(anim("anim_logo_roll_down", n,
                        {layer(1, "roll", {{Shape::ellipse, 150, 22, 0, 0, 0}}, QColor(0x90CAF9), roll, n),
                         layer(2, "sheet", {{Shape::rect, 140, 160, 0, 0, 4}}, QColor(0xE3F2FD), sheet, n)}));
  }
  {  // A cloud with drops falling under it.
    const int n = 45;
    std::vector<J> layers;
    Motion cloud;
    cloud.position = keys({{0, vec({96, 80, 0})}, {22, vec({104, 80, 0})}, {n, vec({96, 80, 0})}});
    layers.push_back(layer(1, "cloud",
                           {{Shape::ellipse, 80, 60, -30, 0, 0}, {Shape::ellipse, 90, 80, 15, -15, 0},
                            {Shape::ellipse, 70, 50, 50, 5, 0}, {Shape::rect, 120, 30, 10, 18, 15}},
                           QColor(0xB0BEC5), cloud, n));
    for (int i = 0; i < 3; ++i) {
      Motion drop;
      const double x = 70 + i * 30;
      const int start = i * 10;
      drop.position = keys({{0, vec({x, 110.0 + start, 0})}, {n - start, vec({x, 190, 0})}, {n, vec({x, 110, 0})}});
      drop.opacity = keys({{0, vec({100})}, {n - start, vec({0})}, {n, vec({100})}});
      layers.push_back(layer(2 + i, "drop", {{Shape::ellipse, 8, 16, 0, 0, 0}}, QColor(0x42A5F5), drop, n));
    }
    list.push_back(anim("anim_cloud", n, layers));
  }
  {  // The sun coming out.
    const int n = 60;
    Motion sun;
    sun.scale = keys({{0, vec({0, 0, 100})}, {40, vec({110, 110, 100})}, {n, vec({100, 100, 100})}});
    Motion rays;
    rays.rotation = keys({{0, vec({0})}, {n, vec({90})}});
    list.push_back(anim("anim_after_rain", n,
                        {layer(1, "sun", {{Shape::ellipse, 80, 80, 0, 0, 0}}, QColor(0xFFC107), sun, n),
                         layer(2, "rays", {{Shape::rect, 150, 12, 0, 0, 6}, {Shape::rect, 12, 150, 0, 0, 6}},
                               QColor(0xFFE082), rays, n)}));
  }
  for (bool toDay : {true, false}) {  // The switch of the drawer: a disc crossing over, its colour turning.
    const int n = 30;
    const QColor day(0xFFC107), night(0x3949AB);
    Motion knob;
    knob.position = keys({{0, vec({toDay ? 60.0 : 140.0, 100, 0})}, {n, vec({toDay ? 140.0 : 60.0, 100, 0})}});
    knob.colour = keys({{0, rgba(toDay ? night : day)}, {n, rgba(toDay ? day : night)}});
    Motion track;
    list.push_back(anim(toDay ? "anim_night_day" : "anim_day_night", n,
                        {layer(1, "knob", {{Shape::ellipse, 60, 60, 0, 0, 0}}, day, knob, n),
                         layer(2, "track", {{Shape::rect, 170, 80, 0, 0, 40}}, QColor(0xCFD8DC), track, n)}));
  }
  {  // A bell swinging.
    const int n = 40;
    Motion bell;
    bell.anchor = still(vec({0, -50, 0}));
    bell.position = still(vec({100, 50, 0}));
    bell.rotation = keys({{0, vec({0})}, {10, vec({18})}, {20, vec({-18})}, {30, vec({10})}, {n, vec({0})}});
    list.push_back(anim("anim_bell", n,
                        {layer(1, "clapper", {{Shape::ellipse, 20, 20, 0, 40, 0}}, QColor(0xF57F17), bell, n),
                         layer(2, "bell", {{Shape::ellipse, 90, 100, 0, -10, 0}, {Shape::rect, 110, 16, 0, 30, 8}},
                               QColor(0xFFCA28), bell, n)}));
  }
  {  // An arrow leaving through a door.
    const int n = 45;
    Motion arrow;
    arrow.position = keys({{0, vec({70, 100, 0})}, {30, vec({150, 100, 0})}, {n, vec({70, 100, 0})}});
    arrow.opacity = keys({{0, vec({100})}, {30, vec({0})}, {n, vec({100})}});
    Motion door;
    list.push_back(anim("anim_log_out", n,
                        {layer(1, "arrow", {{Shape::rect, 70, 16, 0, 0, 8}, {Shape::rect, 16, 40, 30, 0, 8}},
                               red, arrow, n),
                         layer(2, "door", {{Shape::rect, 70, 130, -40, 0, 6}}, grey, door, n)}));
  }
  for (const char* name : {"anim_delete", "anim_delete_shelf", "anim_delete_from_shelf", "anim_delete_forever",
                           "anim_delete_channel", "anim_delete_district", "anim_delete_from_channel",
                           "anim_delete_hashtag", "anim_delete_user", "anim_empty_recyclebin"})
    list.push_back(binAnimation(QLatin1String(name), red));
  list.push_back(pulseAnimation("anim_copy", blue));
  list.push_back(pulseAnimation("anim_restore", green));
  list.push_back(pulseAnimation("anim_archive", orange));
  list.push_back(pulseAnimation("anim_unarchive", orange.lighter(120)));
  list.push_back(pulseAnimation("anim_excel", green.darker(120)));
  list.push_back(pulseAnimation("anim_reset", purple));
  list.push_back(pulseAnimation("anim_empty_chat", grey));
  list.push_back(pulseAnimation("anim_guitar", QColor(0x8D6E63)));
  return list;
}

bool writeAnimation(const Animation& a, const QString& path) {
  const J root = obj({{"v", str("5.7.4")}, {"fr", num(30)}, {"ip", num(0)}, {"op", num(a.frames)}, {"w", num(200)},
                      {"h", num(200)}, {"nm", str(a.name)}, {"ddd", num(0)}, {"assets", arr({})},
                      {"layers", a.layers}});
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return file.write(root.text.toUtf8()) > 0;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  const QStringList args = application.arguments();
  if (args.size() != 3) {
    QTextStream(stderr) << "usage: standin <assets folder> <packaged images folder>\n";
    return 2;
  }
  const QString assets = args[1], packaged = args[2];
  int written = 0;
  bool ok = true;
  for (const Picture& pic : pictures()) {
    const QString base = assets + QStringLiteral("/image/") + pic.name;
    ok &= writePicture(pic, false, base + QStringLiteral(".webp"), "WEBP");
    ++written;
    if (pic.night) {
      ok &= writePicture(pic, true, base + QStringLiteral("_night.webp"), "WEBP");
      ++written;
    }
    if (pic.kind == Kind::logo || pic.kind == Kind::line) {
      ok &= writePicture(pic, false, packaged + QStringLiteral("/") + pic.name + QStringLiteral(".png"), "PNG");
      ++written;
    }
  }
  for (const Animation& a : animations()) {
    ok &= writeAnimation(a, assets + QStringLiteral("/lottie/") + a.name + QStringLiteral(".json"));
    ++written;
  }
  QTextStream(stdout) << written << " files\n";
  return ok ? 0 : 1;
}

// Draws the stand-in pictures and animations that the server double's assets archive carries:
// every picture under the name the program reads it by, as WebP with a "_night" variant where
// the program asks for one, drawn in flat shapes in the code's colour; and small Lottie
// animations made only of shapes and keyframes. The real pack replaces these files under the
// same names without any change to the program.
//
//   standin <assets folder> <packaged images folder>
//
// writes <assets>/image/<folder>/<name>[_night].webp, <assets>/lottie/<name>.json and the
// packaged <images>/general/img_logo.png, img_logo_type.png and img_line.png. Run again after changing a picture;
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

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

enum class Kind {
  binder, binderAdd, binderBroken, contact, cabinet, door, door2, doorPreview, door2Preview, board, sign, back,
  wallBorder, wallBrick, logo, logoType, line, wallpaper, label, detailLabel, filePreview, placeholder, template_,
};

struct Picture {
  QString name;  // path under image/ without ".webp"
  Kind kind;
  QSize size;
  QColor colour;
  int number;  // the picture's index in its family: picks a variant of the drawing
  bool night;  // also a "<name>_night" variant
  QColor nightColour = QColor();  // the colour of the night variant; a dimmed `colour` when invalid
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

// The finishes of the boards and shelf walls 1 to 7, day and night: the colours the flat design
// paints the same shelf types with, so that a type's cabinet, boards and wall agree.
struct Finish {
  QRgb day, night;
};
Finish boardFinish(int n) {
  static const Finish table[] = {{0xC6813F, 0x4B2F14}, {0xBFBFBF, 0x5C5C5C}, {0xC6BCA4, 0x5B5649},
                                 {0x3C64A7, 0x233451}, {0xB29C8F, 0x4E433C}, {0x3D3D3D, 0x1E1E1E},
                                 {0xDCDCDC, 0x7A7A7A}};
  return table[std::clamp(n, 1, 7) - 1];
}

// Cabinet n stands for shelf type n, whose boards are board picture 1, 2, 3, 7, 5, 6, 4.
Finish cabinetFinish(int n) {
  static const int boards[] = {1, 2, 3, 7, 5, 6, 4};
  return boardFinish(boards[std::clamp(n, 0, 6)]);
}

// The sign colours 0 to 7: those of the flat design's sign band (0 and 1 alike).
QColor signColour(int n) {
  static const QRgb table[] = {0xD32F2F, 0xD32F2F, 0x4A148C, 0x0D47A1, 0x004D40, 0x33691E, 0xFF8F00, 0x455A64};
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
  const auto add = [&list](QString name, Kind kind, QSize size, QColor colour, int number, bool night,
                           QColor nightColour = QColor()) {
    list.push_back({std::move(name), kind, size, colour, number, night, nightColour});
  };
  for (int code = 1; code <= 48; ++code)
    add(QStringLiteral("folvan/img_folvan_") + two(code), Kind::binder, {120, 160}, binderColour(code), code, true);
  add(QStringLiteral("folvan/img_folvan_add"), Kind::binderAdd, {120, 160}, QColor(0x9E9E9E), 0, true);
  add(QStringLiteral("folvan/img_folvan_broken"), Kind::binderBroken, {120, 160}, QColor(0x757575), 0, false);
  add(QStringLiteral("folvan/img_contact_t"), Kind::contact, {120, 160}, QColor(0x4E342E), 0, true);
  for (int n = 0; n <= 6; ++n) {
    const QString base = QStringLiteral("shelves/img_shelves") + two(n);
    const Finish f = cabinetFinish(n);
    add(base, Kind::cabinet, {300, 420}, QColor(f.day), n, true, QColor(f.night));
    add(base + QStringLiteral("_door"), Kind::door, {300, 420}, QColor(f.day), n, false);
    add(base + QStringLiteral("_door2"), Kind::door2, {300, 420}, QColor(f.day), n, false);
    add(base + QStringLiteral("_door_preview"), Kind::doorPreview, {150, 210}, QColor(f.day), n, false);
    add(base + QStringLiteral("_door2_preview"), Kind::door2Preview, {150, 210}, QColor(f.day), n, false);
  }
  // Sign 0 is what a shelf without a sign colour shows.
  for (int n = 0; n <= 7; ++n) add(QStringLiteral("sign/img_sign_") + two(n), Kind::sign, {240, 104}, signColour(n), n, false);
  for (int n = 1; n <= 7; ++n) {
    const Finish f = boardFinish(n);
    // A board is the back of one binder's cell, a shelf under it: a cell is 2.5 times as tall as wide.
    add(QStringLiteral("shelf/img_shelf_") + two(n), Kind::board, {80, 200}, QColor(f.day), n, false);
    add(QStringLiteral("shelves_back/img_back") + two(n), Kind::back, {160, 160}, QColor(f.day), n, true,
        QColor(f.night));
  }
  add(QStringLiteral("general/img_wall_border"), Kind::wallBorder, {64, 24}, QColor(0x795548), 0, true);
  add(QStringLiteral("general/img_wall_brick"), Kind::wallBrick, {128, 64}, QColor(0xBF8A6F), 0, true);
  add(QStringLiteral("general/img_logo"), Kind::logo, {180, 180}, QColor(0x0D47A1), 0, false);
  add(QStringLiteral("general/img_logo_type"), Kind::logoType, {440, 96}, QColor(0x0D47A1), 0, false);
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

// The relative luminance and contrast of two colours, as for text on a ground.
double luminance(const QColor& c) {
  const auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}
double contrast(const QColor& a, const QColor& b) {
  const double x = luminance(a), y = luminance(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// A metal finger ring, as on a binder's spine.
void drawRing(QPainter& p, const QPointF& centre, qreal r, bool night) {
  QLinearGradient outer(centre - QPointF(r, r), centre + QPointF(r, r));
  outer.setColorAt(0, tone(QColor(0xECEFF1), night));
  outer.setColorAt(1, tone(QColor(0x90A4AE), night));
  p.setPen(Qt::NoPen);
  p.setBrush(outer);
  p.drawEllipse(centre, r, r);
  QLinearGradient hole(centre - QPointF(0, r * 0.7), centre + QPointF(0, r * 0.7));
  hole.setColorAt(0, QColor(0, 0, 0, 150));
  hole.setColorAt(1, QColor(0, 0, 0, 60));
  p.setBrush(hole);
  p.drawEllipse(centre, r * 0.68, r * 0.68);
}

// A binder seen from its back: the cover, the spine edge with two rivets, the label where the
// binder's title is written and, below it, the finger ring (or nothing, for a mark of its own).
void drawBinder(QPainter& p, const QSize& s, const QColor& c, bool night, bool ring = true) {
  const qreal w = s.width(), h = s.height();
  const QRectF body(w * 0.08, h * 0.04, w * 0.84, h * 0.92);
  QLinearGradient cover(body.topLeft(), body.bottomRight());
  cover.setColorAt(0, tone(c.lighter(112), night));
  cover.setColorAt(1, tone(c.darker(112), night));
  p.setPen(QPen(tone(c.darker(150), night), 1.5));
  p.setBrush(cover);
  p.drawRoundedRect(body, 8, 8);
  p.setPen(Qt::NoPen);
  p.setBrush(tone(c.darker(135), night));
  p.drawRoundedRect(QRectF(body.right() - w * 0.1, body.top(), w * 0.1, body.height()), 8, 8);
  p.setBrush(tone(QColor(0xCFD8DC), night));
  for (const qreal y : {0.1, 0.9}) p.drawEllipse(QPointF(body.right() - w * 0.05, body.top() + body.height() * y), 3, 3);
  // At night the label is dark, so the light night text written on it reads.
  const QRectF label(w * 0.14, h * 0.18, w * 0.72, h * 0.43);
  p.setPen(QPen(tone(c.darker(160), night), 1.5));
  p.setBrush(night ? QColor(0x263238) : QColor(250, 250, 250));
  p.drawRoundedRect(label, 4, 4);
  if (ring) drawRing(p, QPointF(w * 0.47, h * 0.77), w * 0.1, night);
}

// The cabinet behind the boards: a carcass with a crown and feet, its back in shade at the top.
void drawCabinet(QPainter& p, const QSize& s, const QColor& c) {
  const qreal w = s.width(), h = s.height();
  const QRectF outer(w * 0.03, h * 0.02, w * 0.94, h * 0.95);
  p.setPen(Qt::NoPen);
  p.setBrush(c.darker(150));
  for (const qreal x : {outer.left() + w * 0.05, outer.right() - w * 0.13})
    p.drawRoundedRect(QRectF(x, outer.bottom() - 4, w * 0.08, h * 0.03 + 4), 2, 2);
  QLinearGradient carcass(outer.topLeft(), outer.topRight());
  carcass.setColorAt(0, c.darker(118));
  carcass.setColorAt(0.5, c);
  carcass.setColorAt(1, c.darker(118));
  p.setBrush(carcass);
  p.drawRoundedRect(outer, 6, 6);
  p.setBrush(c.lighter(115));
  p.drawRoundedRect(QRectF(outer.left() - w * 0.01, outer.top(), outer.width() + w * 0.02, h * 0.025), 3, 3);
  const QRectF inner = outer.adjusted(w * 0.1, h * 0.04, -w * 0.1, -h * 0.045);
  QLinearGradient back(inner.topLeft(), inner.bottomLeft());
  back.setColorAt(0, c.darker(175));
  back.setColorAt(0.3, c.darker(130));
  back.setColorAt(1, c.darker(115));
  p.setBrush(back);
  p.drawRect(inner);
  // Four shelves, each a plank with a lit edge and a shadow under it.
  for (int i = 1; i <= 4; ++i) {
    const qreal y = inner.top() + inner.height() * i / 4.0 - h * 0.02;
    p.setBrush(QColor(0, 0, 0, 50));
    p.drawRect(QRectF(inner.left(), y + h * 0.02, inner.width(), h * 0.015));
    p.setBrush(c.darker(105));
    p.drawRect(QRectF(inner.left(), y, inner.width(), h * 0.02));
    p.setBrush(c.lighter(125));
    p.drawRect(QRectF(inner.left(), y, inner.width(), h * 0.005));
  }
}

// One binder's cell: the back, darker at the top where the shelf above shades it, the uprights
// on both sides and the shelf plank along the bottom. Boards have no night variant, so the back
// is kept in the shade: it stays calm on a dark wall too.
void drawBoard(QPainter& p, const QSize& s, const QColor& c) {
  const qreal w = s.width(), h = s.height();
  QLinearGradient back(0, 0, 0, h);
  back.setColorAt(0, c.darker(190));
  back.setColorAt(0.25, c.darker(145));
  back.setColorAt(1, c.darker(128));
  p.fillRect(QRectF(0, 0, w, h), back);
  // Faint grain on the back.
  p.setPen(QPen(QColor(0, 0, 0, 16), 1));
  for (int i = 1; i < 6; ++i) p.drawLine(QPointF(w * i / 6.0, h * 0.05), QPointF(w * i / 6.0 + 3, h * 0.85));
  p.setPen(Qt::NoPen);
  p.fillRect(QRectF(0, 0, w * 0.05, h), c.darker(135));
  p.fillRect(QRectF(w * 0.95, 0, w * 0.05, h), c.darker(135));
  p.fillRect(QRectF(0, h * 0.93, w, h * 0.07), c.darker(112));
  p.fillRect(QRectF(0, h * 0.93, w, h * 0.012), c.lighter(130));
}

// A door drawn over the open cabinet is a frame with glass, so the binders behind it show; its
// preview, shown alone, is closed, with raised panels and a handle.
void drawDoor(QPainter& p, const QSize& s, const QColor& c, bool two, bool glass) {
  const QRectF outer(s.width() * 0.02, s.height() * 0.014, s.width() * 0.96, s.height() * 0.972);
  const qreal m = s.width() * 0.05;
  const QRectF inner = outer.adjusted(m, m, -m, -m);
  p.setPen(Qt::NoPen);
  QPainterPath frame;
  frame.setFillRule(Qt::OddEvenFill);
  frame.addRoundedRect(outer, 6, 6);
  if (glass) frame.addRect(inner);
  QLinearGradient wood(outer.topLeft(), outer.topRight());
  wood.setColorAt(0, c.darker(140));
  wood.setColorAt(0.5, c.darker(118));
  wood.setColorAt(1, c.darker(140));
  p.setBrush(wood);
  p.drawPath(frame);
  const QPen edge(c.darker(175), std::max(1.0, s.width() / 150.0));
  // The leaves: one, or two meeting in a thin line so that no binder column hides behind a post.
  std::vector<QRectF> leaves;
  if (two) {
    leaves.push_back(inner);
  } else {
    leaves.push_back(QRectF(inner.left(), inner.top(), inner.width() / 2, inner.height()));
    leaves.push_back(QRectF(inner.center().x(), inner.top(), inner.width() / 2, inner.height()));
  }
  for (const QRectF& leaf : leaves) {
    p.setPen(edge);
    if (glass) {
      p.setBrush(QColor(255, 255, 255, 30));
      p.drawRect(leaf);
      // A soft reflection across the pane.
      QPainterPath shine;
      shine.moveTo(leaf.left() + leaf.width() * 0.15, leaf.bottom());
      shine.lineTo(leaf.left() + leaf.width() * 0.45, leaf.bottom());
      shine.lineTo(leaf.right(), leaf.top() + leaf.height() * 0.35);
      shine.lineTo(leaf.right(), leaf.top() + leaf.height() * 0.15);
      shine.closeSubpath();
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(255, 255, 255, 22));
      p.save();
      p.setClipRect(leaf);
      p.drawPath(shine);
      p.restore();
    } else {
      QLinearGradient face(leaf.topLeft(), leaf.bottomRight());
      face.setColorAt(0, c.lighter(108));
      face.setColorAt(1, c.darker(108));
      p.setBrush(face);
      p.drawRect(leaf);
      // Two raised panels, lit along their top edge.
      const qreal inset = leaf.width() * 0.16;
      const qreal gap = leaf.height() * 0.05;
      const qreal upper = leaf.height() * 0.42;
      for (const QRectF& panel : {QRectF(leaf.left() + inset, leaf.top() + gap, leaf.width() - 2 * inset, upper),
                                  QRectF(leaf.left() + inset, leaf.top() + 2 * gap + upper, leaf.width() - 2 * inset,
                                         leaf.height() - 3 * gap - upper)}) {
        p.setPen(QPen(c.darker(135), std::max(1.0, s.width() / 120.0)));
        p.setBrush(c.lighter(112));
        p.drawRoundedRect(panel, 3, 3);
        p.setPen(QPen(c.lighter(140), std::max(1.0, s.width() / 200.0)));
        p.drawLine(panel.topLeft() + QPointF(3, 2), panel.topRight() + QPointF(-3, 2));
      }
    }
  }
  // The handles: brass knobs by the edge that opens.
  p.setPen(QPen(QColor(0x8D6E00), std::max(1.0, s.width() / 200.0)));
  p.setBrush(QColor(0xFFCA28));
  const qreal knob = m * 0.45;
  if (two) {
    p.drawEllipse(QPointF(outer.left() + 2.2 * m, outer.center().y()), knob, knob);
  } else {
    p.drawEllipse(QPointF(outer.center().x() - m, outer.center().y()), knob, knob);
    p.drawEllipse(QPointF(outer.center().x() + m, outer.center().y()), knob, knob);
  }
}

// A signboard hanging from two cords: the plate fills the lower part, where the shelf's title
// is written in white, so the plate is kept dark enough for white to read on it.
void drawSign(QPainter& p, const QSize& s, QColor c) {
  const qreal w = s.width(), h = s.height();
  while (contrast(c, Qt::white) < 4.5) c = c.darker(108);
  const QRectF plate(w * 0.04, h * 0.46, w * 0.92, h * 0.52);
  p.setPen(QPen(QColor(0x5D4037), 2.5, Qt::SolidLine, Qt::RoundCap));
  for (const qreal x : {0.18, 0.82}) {
    p.drawLine(QPointF(w * 0.5, h * 0.04), QPointF(w * x, plate.top() + 4));
  }
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x9E9E9E));
  p.drawEllipse(QPointF(w * 0.5, h * 0.05), 4, 4);
  QLinearGradient face(plate.topLeft(), plate.bottomLeft());
  face.setColorAt(0, c.lighter(118));
  face.setColorAt(1, c.darker(112));
  p.setPen(QPen(c.darker(170), 2.5));
  p.setBrush(face);
  p.drawRoundedRect(plate, 10, 10);
  p.setPen(QPen(QColor(255, 255, 255, 110), 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(plate.adjusted(5, 5, -5, -5), 7, 7);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xCFD8DC));
  for (const qreal x : {0.18, 0.82}) p.drawEllipse(QPointF(w * x, plate.top() + 4), 3, 3);
}

// An empty list: a card with lines of text under a soft disc.
void drawPlaceholder(QPainter& p, const QSize& s, const QColor& c, int variant) {
  const QRectF all(0, 0, s.width(), s.height());
  p.setPen(Qt::NoPen);
  p.setBrush(c.lighter(150));
  p.drawEllipse(all.adjusted(40, 40, -40, -40));
  p.setBrush(QColor(0, 0, 0, 30));
  p.drawRoundedRect(QRectF(136, 156, 140, 110), 12, 12);
  p.setBrush(QColor(0xFAFAFA));
  p.drawRoundedRect(QRectF(130, 150, 140, 110), 12, 12);
  p.setBrush(c);
  p.drawRoundedRect(QRectF(130, 150, 140, 26), 12, 12);
  p.drawRect(QRectF(130, 164, 140, 12));
  p.setBrush(c.lighter(130));
  for (int i = 0; i < 3; ++i) p.drawRoundedRect(QRectF(146, 190 + i * 20, i == 2 ? 60 : 108, 8), 4, 4);
  // Each list its own mark in the corner: a magnifier, a pin, a pencil ...
  p.setBrush(c.darker(130));
  const QPointF mark(250, 245);
  switch (variant % 3) {
    case 0: {
      p.setPen(QPen(c.darker(130), 7, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(mark, 16, 16);
      p.drawLine(mark + QPointF(12, 12), mark + QPointF(28, 28));
      break;
    }
    case 1: p.drawEllipse(mark, 14, 14); break;
    default: p.drawRoundedRect(QRectF(mark.x() - 6, mark.y() - 22, 12, 44), 4, 4); break;
  }
}

void drawPicture(QPainter& p, const Picture& pic, bool night) {
  const QSize s = pic.size;
  const QColor c = night && pic.nightColour.isValid() ? pic.nightColour : pic.colour;
  const QRectF all(0, 0, s.width(), s.height());
  p.setRenderHint(QPainter::Antialiasing);
  switch (pic.kind) {
    case Kind::binder: drawBinder(p, s, c, night); break;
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
      drawBinder(p, s, c, false);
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
      // A person below the label, in place of the ring.
      drawBinder(p, s, c, night, false);
      p.setPen(Qt::NoPen);
      p.setBrush(tone(QColor(0xFFE0B2), night));
      p.drawEllipse(QPointF(s.width() * 0.47, 114), 9, 9);
      p.drawRoundedRect(QRectF(s.width() * 0.47 - 15, 125, 30, 18), 9, 9);
      break;
    }
    case Kind::cabinet: drawCabinet(p, s, c); break;
    case Kind::door: drawDoor(p, s, c, false, true); break;
    case Kind::doorPreview: drawDoor(p, s, c, false, false); break;
    case Kind::door2: drawDoor(p, s, c, true, true); break;
    case Kind::door2Preview: drawDoor(p, s, c, true, false); break;
    case Kind::board: drawBoard(p, s, c); break;
    case Kind::sign: drawSign(p, s, c); break;
    case Kind::back: {
      // The wall behind a shelf's binders: a paler ground with the finish's own stripes, which a
      // light finish keeps visible too.
      const auto blend = [](const QColor& a, const QColor& b, double t) {
        return QColor::fromRgbF(a.redF() * (1 - t) + b.redF() * t, a.greenF() * (1 - t) + b.greenF() * t,
                                a.blueF() * (1 - t) + b.blueF() * t);
      };
      p.fillRect(all, night ? c : blend(c, Qt::white, 0.45));
      p.setPen(QPen(night ? c.darker(140) : c.darker(108), 2));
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
    case Kind::logoType: {
      // The logo's mark at the left, then the name as two rounded bars of its colour.
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawRoundedRect(QRectF(4, 4, 88, 88), 20, 20);
      p.setBrush(Qt::white);
      p.drawRoundedRect(QRectF(28, 20, 30, 56), 5, 5);
      p.setBrush(QColor(0x64B5F6));
      p.drawRoundedRect(QRectF(60, 20, 12, 56), 4, 4);
      p.setBrush(c);
      p.drawRoundedRect(QRectF(112, 18, 310, 34), 17, 17);
      p.setBrush(QColor(0x64B5F6));
      p.drawRoundedRect(QRectF(112, 62, 200, 16), 8, 8);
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
          // Every second wallpaper has round dots in place of diamonds.
          if (pic.number % 2) {
            diamond.addEllipse(m, 10, 10);
          } else {
            diamond.moveTo(m + QPointF(0, -14));
            diamond.lineTo(m + QPointF(14, 0));
            diamond.lineTo(m + QPointF(0, 14));
            diamond.lineTo(m + QPointF(-14, 0));
            diamond.closeSubpath();
          }
          p.drawPath(diamond);
        }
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
      // A little house in the header.
      p.setBrush(QColor(255, 255, 255, 220));
      QPainterPath house;
      const qreal x = s.width() / 2.0 - 4;
      house.moveTo(x - 12, 21);
      house.lineTo(x, 10);
      house.lineTo(x + 12, 21);
      house.lineTo(x + 8, 21);
      house.lineTo(x + 8, 31);
      house.lineTo(x - 8, 31);
      house.lineTo(x - 8, 21);
      house.closeSubpath();
      p.drawPath(house);
      break;
    }
    case Kind::placeholder: drawPlaceholder(p, s, c, pic.number); break;
    case Kind::template_: {
      p.fillRect(all, tone(QColor(0xF5F5F5), night));
      p.fillRect(QRectF(0, 0, s.width(), 60), tone(c, night));
      p.setPen(Qt::NoPen);
      p.setBrush(tone(c.lighter(150), night));
      p.drawRoundedRect(QRectF(20, 80, 260, 140), 10, 10);
      p.setBrush(tone(QColor(0xB0BEC5), night));
      p.drawRect(QRectF(20, 240, 180, 12));
      p.drawRect(QRectF(20, 262, 120, 12));
      p.setBrush(tone(QColor(255, 255, 255, 200), night));
      p.drawRoundedRect(QRectF(20, 18, 120, 24), 12, 12);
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

// The timing curve between two keyframes, as the cubic Bezier (x1, y1, x2, y2) of CSS.
struct Ease {
  double x1, y1, x2, y2;
};
constexpr Ease kLinear{0.5, 0.5, 0.5, 0.5};
constexpr Ease kEaseOut{0.22, 1, 0.36, 1};   // quick start, soft landing
constexpr Ease kEaseIn{0.55, 0, 0.68, 0.53};  // soft start, quick end
constexpr Ease kEaseInOut{0.45, 0, 0.55, 1};

// Keyframes: (frame, value) pairs; `ease` times every step, or `eases[i]` the step after frame i.
J keys(const std::vector<std::pair<int, J>>& frames, Ease ease = kLinear, const std::vector<Ease>& eases = {}) {
  std::vector<J> k;
  for (size_t i = 0; i + 1 < frames.size(); ++i) {
    const Ease e = i < eases.size() ? eases[i] : ease;
    k.push_back(obj({{"t", num(frames[i].first)},
                     {"s", frames[i].second},
                     {"e", frames[i + 1].second},
                     {"i", obj({{"x", vec({e.x2})}, {"y", vec({e.y2})}})},
                     {"o", obj({{"x", vec({e.x1})}, {"y", vec({e.y1})}})}}));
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

J plainTransform() {
  return obj({{"ty", str("tr")}, {"nm", str("t")}, {"p", still(vec({0, 0}))}, {"a", still(vec({0, 0}))},
              {"s", still(vec({100, 100}))}, {"r", still(0)}, {"o", still(100)}});
}

// A group of shapes filled with one colour (or the animated `colour`).
J fillGroup(const QString& name, const std::vector<Shape>& shapes, const QColor& fill, const J& colour = J()) {
  std::vector<J> items;
  for (const Shape& s : shapes) {
    if (s.type == Shape::rect)
      items.push_back(obj({{"ty", str("rc")}, {"nm", str("r")}, {"d", num(1)}, {"s", still(vec({s.w, s.h}))},
                           {"p", still(vec({s.x, s.y}))}, {"r", still(s.radius)}}));
    else
      items.push_back(obj({{"ty", str("el")}, {"nm", str("e")}, {"d", num(1)}, {"s", still(vec({s.w, s.h}))},
                           {"p", still(vec({s.x, s.y}))}}));
  }
  items.push_back(obj({{"ty", str("fl")}, {"nm", str("f")}, {"c", colour.isEmpty() ? still(rgba(fill)) : colour},
                       {"o", still(100)}, {"r", num(1)}}));
  items.push_back(plainTransform());
  return obj({{"ty", str("gr")}, {"nm", str(name)}, {"it", arr(items)}});
}

// A circle of `diameter` stroked `width` wide with round ends, trimmed to the part from `start`
// to `end` (percent of the way round, from the top).
J ringGroup(const QString& name, double diameter, double width, const QColor& colour, const J& start, const J& end) {
  return obj({{"ty", str("gr")},
              {"nm", str(name)},
              {"it", arr({obj({{"ty", str("el")}, {"nm", str("e")}, {"d", num(1)}, {"s", still(vec({diameter, diameter}))},
                               {"p", still(vec({0, 0}))}}),
                          obj({{"ty", str("tm")}, {"nm", str("trim")}, {"s", start}, {"e", end}, {"o", still(0)}, {"m", num(1)}}),
                          obj({{"ty", str("st")}, {"nm", str("s")}, {"c", still(rgba(colour))}, {"o", still(100)},
                               {"w", still(width)}, {"lc", num(2)}, {"lj", num(2)}}),
                          plainTransform()})}});
}

// A shape layer of `groups` (front first) moved by `motion`.
J layerOf(int index, const QString& name, const std::vector<J>& groups, const Motion& motion, int frames) {
  return obj({{"ddd", num(0)},
              {"ind", num(index)},
              {"ty", num(4)},
              {"nm", str(name)},
              {"sr", num(1)},
              {"ks", obj({{"o", motion.opacity}, {"r", motion.rotation}, {"p", motion.position}, {"a", motion.anchor},
                          {"s", motion.scale}})},
              {"ao", num(0)},
              {"shapes", arr(groups)},
              {"ip", num(0)},
              {"op", num(frames)},
              {"st", num(0)},
              {"bm", num(0)}});
}

J layer(int index, const QString& name, const std::vector<Shape>& shapes, const QColor& fill, const Motion& motion,
        int frames) {
  return layerOf(index, name, {fillGroup(name, shapes, fill, motion.colour)}, motion, frames);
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

  {  // The logo pops up, turning a little, overshoots and settles on the still logo: its last
     // frame is img_logo.png drawn where the splash screen shows it, so the hand-over is seamless.
    const int n = 90;
    Motion logo;
    logo.scale = keys({{0, vec({0, 0, 100})}, {18, vec({108, 108, 100})}, {27, vec({96, 96, 100})},
                       {35, vec({100, 100, 100})}, {n, vec({100, 100, 100})}},
                      kEaseInOut, {kEaseOut, kEaseInOut, kEaseInOut, kLinear});
    logo.rotation = keys({{0, vec({-30})}, {27, vec({0})}, {n, vec({0})}}, kEaseOut);
    logo.opacity = keys({{0, vec({0})}, {8, vec({100})}, {n, vec({100})}}, kEaseOut);
    // img_logo's shapes, about its middle (90, 90), front first.
    const QColor blue(0x0D47A1);
    list.push_back(anim("anim_logo_roll", n,
                        {layerOf(1, "logo",
                                 {fillGroup("lines", {{Shape::rect, 30, 8, -10, -28, 0}, {Shape::rect, 22, 8, -14, -12, 0}}, blue),
                                  fillGroup("spine", {{Shape::rect, 20, 90, 23, -5, 6}}, QColor(0x64B5F6)),
                                  fillGroup("page", {{Shape::rect, 60, 90, -5, -5, 8}}, Qt::white),
                                  fillGroup("ground", {{Shape::rect, 160, 160, 0, 0, 36}}, blue)},
                                 logo, n)}));
  }
  {  // Behind the line pattern: two soft rings of light spreading from the logo and fading out,
     // gone by the last frame.
    const int n = 90;
    std::vector<J> layers;
    for (int i = 0; i < 2; ++i) {
      const int d = i * 12;
      Motion ripple;
      ripple.scale = keys({{0, vec({40, 40, 100})}, {d, vec({40, 40, 100})}, {d + 45, vec({112, 112, 100})}, {n, vec({112, 112, 100})}},
                          kEaseOut, {kLinear, kEaseOut, kLinear});
      ripple.opacity = keys({{0, vec({0})}, {d, vec({0})}, {d + 10, vec({i ? 22.0 : 32.0})}, {d + 60, vec({0})}, {n, vec({0})}},
                            kEaseOut, {kLinear, kEaseOut, kEaseInOut, kLinear});
      layers.push_back(layer(1 + i, "ripple", {{Shape::ellipse, 180, 180, 0, 0, 0}}, QColor(0x1E88E5), ripple, n));
    }
    list.push_back(anim("anim_logo_roll_down", n, layers));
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
  {  // A sheet of a workbook inside a ring whose arc turns round without end: one turn a loop,
     // the arc breathing longer and shorter, so that the loop's last frame runs into its first.
    const int n = 60;
    const QColor sheetGreen(0x43A047), bandGreen(0x2E7D32);
    Motion sheet;
    Motion track;
    track.opacity = still(22);
    Motion arc;
    arc.rotation = keys({{0, vec({0})}, {n, vec({360})}});
    std::vector<Shape> cells;
    for (double y : {-8.0, 6.0, 20.0})
      for (double x : {-13.0, 13.0}) cells.push_back({Shape::rect, 22, 9, x, y, 2});
    list.push_back(anim("anim_excel", n,
                        {layerOf(1, "arc",
                                 {ringGroup("arc", 130, 8, sheetGreen, still(0),
                                            keys({{0, vec({18})}, {n / 2, vec({42})}, {n, vec({18})}}, kEaseInOut))},
                                 arc, n),
                         layerOf(2, "track", {ringGroup("track", 130, 8, sheetGreen, still(0), still(100))}, track, n),
                         layerOf(3, "sheet",
                                 {fillGroup("cells", cells, Qt::white),
                                  fillGroup("band", {{Shape::rect, 64, 18, 0, -29, 8}, {Shape::rect, 64, 10, 0, -24, 0}}, bandGreen),
                                  fillGroup("sheet", {{Shape::rect, 64, 76, 0, 0, 8}}, sheetGreen)},
                                 sheet, n)}));
  }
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
    if (pic.kind == Kind::logo || pic.kind == Kind::logoType || pic.kind == Kind::line) {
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

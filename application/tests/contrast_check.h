#pragma once

// Legibility measured on a drawn picture: the contrast of text against the ground it is drawn on,
// as the web's accessibility guidelines define it (1:1 for equal colours up to 21:1 for black on
// white; ordinary text needs 4.5:1).

#include <QAbstractButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTextDocumentFragment>
#include <QWidget>

#include "app/common/overlay/modal_route.h"
#include "app/common/widget/f_tab_view.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace contrastcheck {

inline double relativeLuminance(const QColor& color) {
  const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

inline double ratio(const QColor& a, const QColor& b) {
  const double la = relativeLuminance(a), lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Measure {
  QColor ground;  // the colour most of the box shows
  QColor ink;     // the pixel of the box farthest from the ground
  double contrast = 21;
};

// The ground of `box` in `picture` is its commonest colour; the text is the pixel that stands out
// from it most (the core of a glyph has the text's full colour, its edges are blends).
inline Measure measure(const QImage& picture, const QRect& box) {
  Measure m;
  const QRect area = box.intersected(picture.rect());
  if (area.isEmpty()) return m;
  QHash<QRgb, int> counts;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ++counts[picture.pixel(x, y) | 0xFF000000u];
  QRgb ground = 0;
  int most = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > most) {
      most = it.value();
      ground = it.key();
    }
  m.ground = QColor::fromRgb(ground);
  m.contrast = 1;
  m.ink = m.ground;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    const double r = ratio(QColor::fromRgb(it.key()), m.ground);
    if (r > m.contrast) {
      m.contrast = r;
      m.ink = QColor::fromRgb(it.key());
    }
  }
  return m;
}

struct Finding {
  QString what;  // object name or text of the widget
  Measure measure;
};

// Where a widget's text stands, in its own coordinates: a label's contents inside its frame, a
// check box's or radio button's words beside the box or circle. The frame, the border and the
// indicator are not the text: measured with it, their edge stands out from the ground and hides
// text that does not.
inline QRect textArea(QWidget* w) {
  const auto beside = [w](const QAbstractButton* b, QStyle::SubElement element) {
    QStyleOptionButton option;
    option.initFrom(b);
    option.text = b->text();
    option.icon = b->icon();
    option.iconSize = b->iconSize();
    return w->style()->subElementRect(element, &option, w);
  };
  if (const auto* radio = qobject_cast<QRadioButton*>(w)) return beside(radio, QStyle::SE_RadioButtonContents);
  if (const auto* check = qobject_cast<QCheckBox*>(w)) return beside(check, QStyle::SE_CheckBoxContents);
  if (const auto* label = qobject_cast<QLabel*>(w)) return label->contentsRect();
  return w->rect();
}

// Every visible label, button and multi-line field with text under `root`, and every count a tab
// header draws,
// measured on `root`'s own picture; the ones whose text stands out from its ground by less than
// `least`.
inline std::vector<Finding> illegibleTexts(QWidget* root, double least = 4.5) {
  std::vector<Finding> found;
  const QImage picture = root->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const qreal scale = picture.devicePixelRatio();
  // `named`: the widget the finding is reported under (a field's, for its viewport).
  const auto check = [&](QWidget* w, const QString& text, QWidget* named = nullptr) {
    if (!named) named = w;
    if (text.trimmed().isEmpty() || !w->isVisibleTo(root)) return;
    const QRect area = textArea(w);
    const QRect shown = w->visibleRegion().boundingRect().intersected(area);
    if (shown.width() < 4 || shown.height() < 4) return;
    // A line mostly scrolled out of its view is read after scrolling, not there.
    if (2 * shown.height() < area.height()) return;
    const QRect box(w->mapTo(root, shown.topLeft()) * scale, shown.size() * scale);
    const Measure m = measure(picture, box);
    if (m.contrast < least)
      found.push_back({named->objectName().isEmpty() ? text.left(40) : named->objectName() + QStringLiteral(" ") + text.left(40), m});
  };
  for (QLabel* label : root->findChildren<QLabel*>())
    if (!label->pixmap().isNull() || label->movie()) continue;
    // Rich text is read for what it shows: markup around nothing shows no text.
    else if (label->textFormat() != Qt::PlainText && Qt::mightBeRichText(label->text()))
      check(label, QTextDocumentFragment::fromHtml(label->text()).toPlainText());
    else check(label, label->text());
  for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) check(button, button->text());
  // What is being typed, on the field's own ground.
  for (QPlainTextEdit* field : root->findChildren<QPlainTextEdit*>())
    if (field->isVisibleTo(root)) check(field->viewport(), field->toPlainText(), field);
  // A tab's count is painted in its round badge: measured inside the circle, so that the ground
  // is the badge's and not the header's around it.
  for (app::FTabView* tabs : root->findChildren<app::FTabView*>()) {
    if (!tabs->isVisibleTo(root) || !tabs->showsCounts()) continue;
    for (int i = 0;; ++i) {
      const QRectF badge = tabs->countRect(i);
      if (badge.isEmpty()) break;
      const qreal inset = badge.width() * 0.18;
      const QRect inside = badge.adjusted(inset, inset, -inset, -inset).toAlignedRect();
      const Measure m = measure(picture, QRect(tabs->mapTo(root, inside.topLeft()) * scale, inside.size() * scale));
      if (m.contrast < least)
        found.push_back({QStringLiteral("%1 count %2").arg(tabs->objectName()).arg(i), m});
    }
  }
  return found;
}

// The findings among `found` of the widgets with one of these object names.
inline std::vector<Finding> named(const std::vector<Finding>& found, const QStringList& names) {
  std::vector<Finding> out;
  for (const Finding& f : found)
    for (const QString& name : names)
      if (f.what.startsWith(name + QLatin1Char(' '))) out.push_back(f);
  return out;
}

// What the user reads in `window`: the dialog on top when one is open (the page behind it is dimmed on
// purpose and not read), the window itself otherwise.
inline QWidget* shownOnTop(QWidget* window) {
  app::ModalRoute* dialog = app::ModalRoute::top(window);
  return dialog ? dialog->content() : window;
}

// The ground a page shows beside its content: the commonest colour of a strip 6 pixels wide
// along the picture's right edge (this right-to-left program keeps its scroll bars at the left).
inline QColor sideGround(const QImage& picture) {
  const int w = std::min(6, picture.width());
  return measure(picture, QRect(picture.width() - w, 0, w, picture.height())).ground;
}

// A ground that does not belong to the mode: light by night (dark cards on white read as a fault
// even where every text stands out from its card), dark by day. Empty when the ground fits,
// else what is wrong.
inline std::string groundOutOfMode(QWidget* root, bool night) {
  const QImage picture = root->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QColor ground = sideGround(picture);
  const double luminance = relativeLuminance(ground);
  if (night ? luminance < 0.15 : luminance > 0.5) return {};
  return (QStringLiteral("a %1 ground %2 by %3").arg(night ? "light" : "dark", ground.name(), night ? "night" : "day"))
      .toStdString();
}

// How a control's edge (a box, a field's frame) stands out from the ground around it: the ground
// is the commonest colour of a band `band` pixels wide just outside the widget, the edge the pixel
// of the same band just inside it that stands out most from that ground. A control's outline needs
// 3:1.
inline Measure edgeAgainstGround(QWidget* root, QWidget* w, int band = 3) {
  const QImage picture = root->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const qreal scale = picture.devicePixelRatio();
  const QRect inner(QRect(w->mapTo(root, QPoint(0, 0)), w->size()).topLeft() * scale, w->size() * scale);
  const int b = qRound(band * scale);
  const QRect outer = inner.adjusted(-b, -b, b, b).intersected(picture.rect());
  const QRect core = inner.adjusted(b, b, -b, -b);
  QHash<QRgb, int> around, edge;
  for (int y = outer.top(); y <= outer.bottom(); ++y)
    for (int x = outer.left(); x <= outer.right(); ++x) {
      const QPoint at(x, y);
      if (core.contains(at)) continue;
      ++(inner.contains(at) ? edge : around)[picture.pixel(at) | 0xFF000000u];
    }
  Measure m;
  int most = -1;
  for (auto it = around.cbegin(); it != around.cend(); ++it)
    if (it.value() > most) {
      most = it.value();
      m.ground = QColor::fromRgb(it.key());
    }
  m.ink = m.ground;
  m.contrast = 1;
  for (auto it = edge.cbegin(); it != edge.cend(); ++it)
    if (const double r = ratio(QColor::fromRgb(it.key()), m.ground); r > m.contrast) {
      m.contrast = r;
      m.ink = QColor::fromRgb(it.key());
    }
  return m;
}

inline std::string describe(const std::vector<Finding>& found) {
  QString text;
  for (const Finding& f : found)
    text += QStringLiteral("\n  %1: %2 on %3, %4:1")
                .arg(f.what, f.measure.ink.name(), f.measure.ground.name())
                .arg(f.measure.contrast, 0, 'f', 2);
  return text.toStdString();
}

}  // namespace contrastcheck

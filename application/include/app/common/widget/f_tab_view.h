#pragma once

#include <QColor>
#include <QList>
#include <QMargins>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/common/common_export.h"

class QVariantAnimation;

namespace app {

// The segmented tab header: equal tabs from the right edge, a sliding highlight behind
// the selected one, and with icons optional count badges.
class FOLVAN_APP_EXPORT FTabView : public QWidget {
  Q_OBJECT
 public:
  FTabView(int width, QStringList titles, int initialIndex = 0, QWidget* parent = nullptr);

  void setChangeAction(std::function<void(int)> action) { _onChange = std::move(action); }

  // Owner properties; each change is a rebuild and puts the selection back to the
  // initial index.
  void setTitles(QStringList titles);
  void setIcons(std::optional<QStringList> icons);
  void setCounts(std::optional<QList<int>> counts);
  void setInitialIndex(int index);
  void setHighlightColor(std::optional<QColor> color);
  void setBackgroundColor(std::optional<QColor> color);
  void setCornerRadius(qreal radius);
  void setMargin(const QMargins& margin);
  void setInnerSpace(const QMargins& space);
  void setElevation(qreal elevation);
  void setTabWidth(int width);

  int selectedIndex() const { return _selected; }
  // The highlight's width and its current offset from the right of the inner area.
  qreal highlightWidth() const;
  qreal highlightRightOffset() const { return _highlightOffset; }
  // The header rectangle of a tab, in widget coordinates.
  QRectF tabRect(int index) const;
  // Whether count badges are drawn (counts and icons both given).
  bool showsCounts() const;
  // The round badge holding a tab's count, in widget coordinates; empty without counts.
  QRectF countRect(int index) const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void rebuild();
  void select(int index);
  QRectF innerRect() const;
  qreal titleSpan(int index) const;
  qreal groupRight(int index) const;

  std::function<void(int)> _onChange;
  int _width;
  QStringList _titles;
  std::optional<QStringList> _icons;
  std::optional<QList<int>> _counts;
  int _initialIndex;
  int _selected;
  std::optional<QColor> _highlight;
  std::optional<QColor> _background;
  qreal _radius = 10;
  QMargins _margin;
  QMargins _inner{5, 5, 5, 5};
  qreal _elevation = 0;
  qreal _highlightOffset = 0;
  QVariantAnimation* _slide;
};

}  // namespace app

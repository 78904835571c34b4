#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/common/common_export.h"

namespace app {

// A child with a small count badge above and to the left of its centre; the whole is one
// tap target. No badge for an absent count or one below 1; the count is never shortened.
class FOLVAN_APP_EXPORT BadgedView : public QWidget {
  Q_OBJECT

 public:
  BadgedView(std::function<void()> onTap, std::optional<qint64> count, QWidget* child,
             std::optional<QColor> badgeColor = {}, std::optional<QColor> textColor = {}, QWidget* parent = nullptr);

  void setCount(std::optional<qint64> count);
  QWidget* child() const { return _child; }
  // The badge's text: empty when none shows.
  static QString badgeText(std::optional<qint64> count);
  // Where the badge stands now; empty when none shows.
  QRect badgeRect() const;

  static constexpr int kBadgeHeight = 18;
  static constexpr const char* badgeName = "badge";

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void place();

  std::function<void()> _onTap;
  QWidget* _child;
  QWidget* _badge;
  QString _text;
  QColor _badgeColor;
  QColor _textColor;
};

// An icon of the action bar with its count badge.
class FOLVAN_APP_EXPORT BadgedIcon : public BadgedView {
  Q_OBJECT

 public:
  BadgedIcon(std::function<void()> onTap, std::optional<qint64> count, const QString& icon, QWidget* parent = nullptr);

  static constexpr int kIconSize = 22;
};

}  // namespace app

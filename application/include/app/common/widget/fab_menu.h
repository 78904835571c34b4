#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "app/common/common_export.h"

class QLineEdit;
class QVariantAnimation;
class QGraphicsOpacityEffect;

namespace app {

// A shortcut of the floating search menu.
struct MenuItem {
  QString title;
  QString icon;
  std::function<void()> action;
};

class FabSearchField;

// The open panel of the floating search menu: the search field with the history, then the
// shortcuts in one row.
class FOLVAN_APP_EXPORT FabMenuPanel : public QWidget {
  Q_OBJECT
 public:
  FabMenuPanel(const QList<MenuItem>& items, std::function<void(const QString&)> onSearch, QWidget* parent = nullptr);

  QLineEdit* searchField() const;
  const QStringList& history() const { return _history; }
  // Submits the field's text: trimmed, searched and put first in the history; blanks do nothing.
  void submit();
  // Opens the history sheet; an entry chosen there closes it and is searched again.
  void openHistory();

 private:
  std::function<void(const QString&)> _onSearch;
  FabSearchField* _field;
  QStringList _history;
  QPointer<QWidget> _sheet;
};

// The floating search button in the bottom corner of a page (the start side) that opens
// into a panel across the page's bottom edge. It lies over its parent and follows its size;
// collapsed, only the button takes the pointer. A click beside the panel or Escape collapses it.
class FOLVAN_APP_EXPORT FabMenu : public QWidget {
  Q_OBJECT
 public:
  FabMenu(QList<MenuItem> items, std::function<void(const QString& query)> onSearch, QWidget* parent);

  bool isExpanded() const { return _expanded; }
  void setExpanded(bool expanded);
  // The panel while it exists (expanded or going).
  FabMenuPanel* panel() const { return _panel; }
  // Where the button or the panel stands now.
  QRect boxRect() const;
  QRect collapsedRect() const;
  QRect expandedRect() const;

  static constexpr int kButtonSide = 60;
  static constexpr int kButtonMargin = 25;
  static constexpr int kPanelDefaultHeight = 130;
  static constexpr int kMorphMs = 300;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void place();
  void setProgress(qreal progress);

  QList<MenuItem> _items;
  std::function<void(const QString&)> _onSearch;
  bool _expanded = false;
  bool _pressedOnButton = false;
  qreal _progress = 0;  // 0 collapsed, 1 expanded
  QVariantAnimation* _morph;
  QPointer<FabMenuPanel> _panel;
  QGraphicsOpacityEffect* _panelFade = nullptr;
};

}  // namespace app

#pragma once

#include <QAbstractButton>
#include <QScrollArea>
#include <QStringList>
#include <functional>

#include "app/common/common_export.h"

namespace app {

// One entry of the search history: the history icon and the entry.
class FOLVAN_APP_EXPORT HistoryRow : public QAbstractButton {
  Q_OBJECT
 public:
  HistoryRow(const QString& entry, int height, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int _height;
};

// The search history as the sheet and the popup show it: rows divided by 1-pixel lines, or
// the empty text when there is nothing. As tall as its rows; it scrolls when given less.
class FOLVAN_APP_EXPORT HistoryList : public QScrollArea {
  Q_OBJECT
 public:
  enum Density { Regular, Compact };

  HistoryList(const QStringList& history, Density density, QWidget* parent = nullptr);

  void setSelectAction(std::function<void(const QString&)> action) { _onSelect = std::move(action); }
  QSize sizeHint() const override;

  static int rowHeight(Density density) { return density == Compact ? 48 : 56; }

 private:
  std::function<void(const QString&)> _onSelect;
  QWidget* _body;
};

}  // namespace app

#pragma once

#include <QScrollArea>

#include <functional>

#include "app/common/common_export.h"
#include "app/folvan/folvan_wall.h"

namespace app {

// The 48 binder colours as binders standing on shelves before a brick wall; a tap on one
// calls `onSelect` with its code. Binders, boards and wall scroll as one.
class FOLVAN_APP_EXPORT FolvanColorList : public QScrollArea {
  Q_OBJECT

 public:
  static constexpr int kColours = 48;

  explicit FolvanColorList(std::function<void(int code)> onSelect, QWidget* parent = nullptr);

  const FolvanGrid& grid() const;
  // Where the binder of a code stands in the content.
  QRectF binderRect(int code) const;
  // The content widget the binders stand on.
  QWidget* content() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Binders;
  Binders* binders_;
};

}  // namespace app

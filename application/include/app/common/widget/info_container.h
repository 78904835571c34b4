#pragma once

#include <QMargins>
#include <QString>
#include <QWidget>

#include "app/common/common_export.h"

class QLabel;

namespace app {

// A read-only text box: the text centred in the secondary text colour, at most three lines cut
// with an ellipsis, on the read-only input background with a thin border in the table colour.
class FOLVAN_APP_EXPORT InfoContainer : public QWidget {
  Q_OBJECT
 public:
  explicit InfoContainer(const QString& text, const QMargins& padding = {}, const QMargins& margin = {0, 10, 0, 10},
                         QWidget* parent = nullptr);

  QString text() const { return _text; }
  // The text as drawn (cut after three lines).
  QString shownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void elide();

  QString _text;
  QMargins _margin;
  QLabel* _label;
};

}  // namespace app

#pragma once

#include <QLabel>

#include "app/common/common_export.h"

namespace app {

// The map's attribution box: a text in the secondary text colour, 12 px in "roboto", on the
// theme's background, in the map's bottom-right corner. It takes no tap.
class FOLVAN_APP_EXPORT FolvanAttributionWidget : public QLabel {
  Q_OBJECT
 public:
  explicit FolvanAttributionWidget(const QString& text, QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void applyColors();
};

}  // namespace app

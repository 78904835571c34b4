#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

#include "app/common/common_export.h"
#include "local_database/entities/form_toggle.h"

class QVariantAnimation;

namespace app {

// The chip of one form option: its title in a rounded box, filled while chosen. In
// single-choice mode (always for options under "trade" or "property") it shows as chosen
// when `isChosen` says so and a tap only runs `onTap`; otherwise a tap flips its own tick
// first. Under "trade" a request's title loses its "متقاضی " prefix. A fixed chip (`disabled`)
// is drawn in the fixed look and ignores taps. The fill fades to its new colour. Tab reaches a
// chip that takes taps; Enter or Space taps it.
class FOLVAN_APP_EXPORT FormToggleView : public QWidget {
  Q_OBJECT

 public:
  FormToggleView(bool checked, bool disabled, localdb::FormToggle option, std::function<void()> onTap,
                 std::function<bool(const localdb::FormToggle&)> isChosen = {}, bool singleChoice = false,
                 QWidget* parent = nullptr);

  const localdb::FormToggle& option() const { return option_; }
  QString title() const;
  bool isChosen() const;
  bool isSingleChoice() const;

  // The owner's values after a rebuild: a changed `checked` replaces the chip's own tick.
  void setChecked(bool checked);
  void setOption(localdb::FormToggle option, bool singleChoice);

  QSize sizeHint() const override;
  static constexpr int fadeMs = 120;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void tap();
  QColor targetFill() const;
  void fadeToTarget();

  localdb::FormToggle option_;
  bool checked_;
  bool disabled_;
  bool singleChoice_;
  std::function<void()> onTap_;
  std::function<bool(const localdb::FormToggle&)> isChosen_;
  QVariantAnimation* fade_ = nullptr;
  QColor fill_;
  bool shownChosen_ = false;
};

}  // namespace app

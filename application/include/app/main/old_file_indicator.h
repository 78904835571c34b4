#pragma once

#include <QWidget>

#include <cstdint>
#include <optional>

#include "app/common/common_export.h"
#include "local_database/models/user_model.h"

class QTimer;
class QVariantAnimation;

namespace app {

class LottieView;

// The tab at the left edge of the main screen that tells how many of the user's files are old
// and opens their list. It is hidden for 3 s, then shows 80 pixels, from 4.5 s 50 pixels; it
// never goes back. The widget is the 120 x 40 area that clips the tab.
class FOLVAN_APP_EXPORT OldFileIndicator : public QWidget {
  Q_OBJECT

 public:
  OldFileIndicator(std::int64_t count, std::optional<localdb::UserModel> user, QWidget* parent = nullptr);

  void setCount(std::int64_t count);
  void setUser(std::optional<localdb::UserModel> user) { _user = std::move(user); }
  std::int64_t count() const { return _count; }
  int step() const { return _step; }
  // The tab's left edge now, inside the area.
  int tabLeft() const;

  // "99+" from 100 on.
  static QString countText(std::int64_t count);
  // The tab's left edge at a slide step: -150, -40, -70.
  static int leftAt(int step);
  // Whether the main screen shows the tab at all.
  static bool shown(std::int64_t count, bool oldFilesSwitch) { return count > 0 && oldFilesSwitch; }

  static constexpr int kWidth = 120;
  static constexpr int kHeight = 40;
  static constexpr int kTop = 70;
  static constexpr int kFirstStepMs = 3000;
  static constexpr int kSecondStepMs = 1500;
  static constexpr int kSlideMs = 300;
  // Where the bell ends, 5 in from the tab's round edge.
  static constexpr int kBellRight = kWidth - 5;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void setStep(int step);
  void fitMask();
  void openOldFiles();

  std::int64_t _count;
  std::optional<localdb::UserModel> _user;
  int _step = 0;
  QWidget* _tab;
  QWidget* _countLabel;
  LottieView* _bell;
  QVariantAnimation* _slide;
};

}  // namespace app

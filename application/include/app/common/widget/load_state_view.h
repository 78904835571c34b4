#pragma once

#include <QString>
#include <QWidget>

#include <functional>

#include "app/common/common_export.h"

class QLabel;

namespace app {

class CircularLoading;
class FButton;

// What a page shows where a list has not come yet: a spinner with "در حال دریافت ..." while it
// is asked for, or why it did not come with "تلاش مجدد". Hidden once the list is there, so that
// "empty" is said only of a list that came empty.
class FOLVAN_APP_EXPORT LoadStateView : public QWidget {
  Q_OBJECT
 public:
  explicit LoadStateView(QWidget* parent = nullptr);

  void showLoading();
  // `retry` runs on "تلاش مجدد".
  void showFailed(const QString& message, std::function<void()> retry);

  bool failed() const { return failed_; }
  QString text() const;

  static QString loadingText();
  static QString retryText();
  static constexpr const char* textName = "loadStateText";
  static constexpr const char* retryName = "loadStateRetry";
  static constexpr const char* spinnerName = "loadStateSpinner";

 private:
  CircularLoading* spinner_;
  QLabel* text_;
  FButton* retry_;
  std::function<void()> onRetry_;
  bool failed_ = false;
};

}  // namespace app

/*
 * Stands in for content that is loading or could not be loaded: a centred column whose text stays
 * while a spinner and a retry button take turns. The constructor builds the children once and
 * starts in the loading state; after that showLoading and showFailed only switch text and
 * visibility. A tap on retry just runs the callback given to showFailed, so the view stays failed
 * until showLoading is called.
 */
#include "app/common/widget/load_state_view.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/font_size.h"
#include "app/common/values/live_color.h"
#include "app/common/widget/circular_loading.h"
#include "app/common/widget/f_button.h"

namespace app {

LoadStateView::LoadStateView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("loadState"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 40, 20, 20);
  column->setSpacing(15);
  column->addStretch(1);
  spinner_ = new CircularLoading(IndicatorSize::normal, std::nullopt, 3, this);
  spinner_->setObjectName(QString::fromLatin1(spinnerName));
  column->addWidget(spinner_, 0, Qt::AlignHCenter);
  text_ = new QLabel(this);
  text_->setObjectName(QString::fromLatin1(textName));
  text_->setFont(appFont(FontSize::medium));
  // A label left to guess the format would render a message that looks like HTML as rich text.
  text_->setTextFormat(Qt::PlainText);
  text_->setAlignment(Qt::AlignCenter);
  text_->setWordWrap(true);
  setLiveColor(text_, QPalette::WindowText, FColors::secondaryTextColor);
  column->addWidget(text_);
  retry_ = new FButton(retryText(), this);
  retry_->setObjectName(QString::fromLatin1(retryName));
  retry_->setBoxSize(200, 50);
  retry_->setCornerRadius(25);
  retry_->setTapAction([this] {
    if (onRetry_) onRetry_();
  });
  column->addWidget(retry_, 0, Qt::AlignHCenter);
  // With one part of stretch above and two below, the content sits a third of the way down the
  // free space.
  column->addStretch(2);
  showLoading();
}

QString LoadStateView::loadingText() { return QStringLiteral("در حال دریافت ..."); }

QString LoadStateView::retryText() { return QStringLiteral("تلاش مجدد"); }

QString LoadStateView::text() const { return text_->text(); }

void LoadStateView::showLoading() {
  failed_ = false;
  onRetry_ = nullptr;
  text_->setText(loadingText());
  spinner_->show();
  retry_->hide();
}

void LoadStateView::showFailed(const QString& message, std::function<void()> retry) {
  failed_ = true;
  onRetry_ = std::move(retry);
  text_->setText(message);
  spinner_->hide();
  retry_->show();
}

}  // namespace app

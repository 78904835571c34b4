#include "app/main/old_file_indicator.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/material_colors.h"
#include "app/common/widget/lottie_view.h"
#include "app/file/list/model/file_list_open_model.h"

namespace app {

namespace {

// The deep purple tab: square on the left, round (20) on the right; the bell and the count
// stand in its right-hand part, which is what shows.
class Tab : public QWidget {
 public:
  explicit Tab(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("oldFileTab"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(OldFileIndicator::kWidth, OldFileIndicator::kHeight);
  }
  void setText(const QString& text) {
    _text = text;
    setAccessibleName(text);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    QPainterPath shape;
    shape.setFillRule(Qt::WindingFill);
    shape.addRoundedRect(box, 20, 20);
    shape.addRect(box.adjusted(0, 0, -20, 0));
    p.fillPath(shape.simplified(), materialColor(MaterialSwatch::deepPurple, 500));
    p.setPen(Qt::white);
    p.setFont(appFont(15));
    // Read from the right: the bell, 10 of space, the count; once the tab has slid back to 50
    // pixels only the bell still peeks out.
    const qreal end = OldFileIndicator::kBellRight - 35 - 10;
    const qreal textWidth = QFontMetricsF(p.font()).horizontalAdvance(_text);
    p.drawText(QRectF(end - textWidth, 0, textWidth + 1, box.height()), Qt::AlignCenter, _text);
  }

 private:
  QString _text;
};

}  // namespace

QString OldFileIndicator::countText(std::int64_t count) {
  return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

int OldFileIndicator::leftAt(int step) {
  switch (step) {
    case 1: return -40;
    case 2: return -70;
    default: return -150;
  }
}

OldFileIndicator::OldFileIndicator(std::int64_t count, std::optional<localdb::UserModel> user, QWidget* parent)
    : QWidget(parent), _count(count), _user(std::move(user)) {
  setObjectName(QStringLiteral("oldFileIndicator"));
  setToolTip(QStringLiteral("فایل های قدیمی"));
  setFixedSize(kWidth, kHeight);
  setCursor(Qt::PointingHandCursor);
  auto* tab = new Tab(this);
  _tab = tab;
  _countLabel = tab;
  _bell = new LottieView(Utility::assetsRoot() + QStringLiteral("/lottie/anim_bell.json"), LottieView::Mode::loop, tab);
  _bell->setObjectName(QStringLiteral("oldFileBell"));
  _bell->setAttribute(Qt::WA_TransparentForMouseEvents);
  setCount(count);
  _tab->move(leftAt(0), 0);
  fitMask();

  _slide = new QVariantAnimation(this);
  _slide->setDuration(kSlideMs);
  connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _tab->move(v.toInt(), 0);
    fitMask();
  });
  // Deleted with the tab: a tab gone before a step is due stops where it was.
  QTimer::singleShot(kFirstStepMs, this, [this] {
    setStep(1);
    QTimer::singleShot(kSecondStepMs, this, [this] { setStep(2); });
  });
}

void OldFileIndicator::setCount(std::int64_t count) {
  _count = count;
  const QString text = countText(count);
  static_cast<Tab*>(_countLabel)->setText(text);
  setAccessibleName(text);
  _bell->setGeometry(kBellRight - 35, (kHeight - 35) / 2, 35, 35);
}

int OldFileIndicator::tabLeft() const { return _tab->x(); }

// Only the part of the tab that shows takes clicks; the rest of the area leaves them to the wall.
void OldFileIndicator::fitMask() {
  const int shown = std::clamp(_tab->x() + kWidth, 0, kWidth);
  setAttribute(Qt::WA_TransparentForMouseEvents, shown == 0);
  setMask(QRegion(0, 0, std::max(shown, 1), kHeight));
}

void OldFileIndicator::setStep(int step) {
  if (step <= _step) return;
  _step = step;
  _slide->stop();
  _slide->setStartValue(_tab->x());
  _slide->setEndValue(leftAt(step));
  _slide->start();
}

void OldFileIndicator::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  if (event->position().x() >= _tab->x() + kWidth) return;
  openOldFiles();
}

void OldFileIndicator::openOldFiles() {
  const QueryParams query{{QStringLiteral("query"), FileListOpenModel::forOldFiles(_user).toJsonText()}};
  if (Statics::multiWindowsMode)
    Utility::pushPage2(this, QStringLiteral("فایلهای قدیمی"), QStringLiteral("file_list"), QStringLiteral("icon"),
                       QStringLiteral("oldFiles"), query);
  else
    Utility::pushPage(this, QStringLiteral("file_list"), query);
}

}  // namespace app

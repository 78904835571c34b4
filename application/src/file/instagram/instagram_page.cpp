/*
 * Lets the user pick one of four picture templates and then work on the file in the editor for
 * that template. The page owns the bloc and the view only listens to it: every new state goes
 * through render, which puts either the chooser or the editor into the scroll area and drops the
 * other. Taps on a card and the back action do not swap bodies themselves; they send an
 * InstagramTemplateEvent and wait for the state that follows. A fresh body fades in through a
 * graphics effect that is taken off again once the entrance ends.
 */
#include "app/file/instagram/instagram_page.h"

#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app/navigation/router.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/f_action_bar.h"
#include "app/common/widget/f_scaffold.h"
#include "local_database/entities/file.h"

namespace app {

namespace {

// One card of the chooser: the template's sample picture, scaled to fit, and its caption 10
// below it.
class TemplateCard : public QWidget {
 public:
  TemplateCard(int number, std::function<void(int)> onChoose, QWidget* parent)
      : QWidget(parent), _number(number), _onChoose(std::move(onChoose)) {
    setObjectName(QStringLiteral("instagramTemplate%1").arg(number));
    setCursor(Qt::PointingHandCursor);
    // The picture is decoded once here, so painting only has to scale it. A failed read leaves a
    // null image, and paintEvent then draws the caption alone.
    QImageReader reader(Utility::getImage(QStringLiteral("instagram/insta_template_") + QString::number(number), false));
    _image = reader.read();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QFont font = appFont(16);
    const int captionHeight = QFontMetrics(font).height();
    // Margins of 8, a gap of 10 and the caption are taken off the height. In a card of 200 by 250
    // with a caption 24 high, the picture area is 184 by 200 and ends at 208; the caption runs
    // from 218 to 242, which leaves 8 below it.
    const QRectF picture(8, 8, width() - 16, height() - 16 - 10 - captionHeight);
    if (!_image.isNull()) {
      QSizeF size = _image.size();
      // The smaller of the two ratios wins: a picture of 1000 by 1250 in an area of 184 by 200
      // becomes 160 by 200 and is then centred.
      size.scale(picture.size(), Qt::KeepAspectRatio);
      const QRectF shown(picture.center().x() - size.width() / 2, picture.top() + (picture.height() - size.height()) / 2,
                         size.width(), size.height());
      p.drawImage(shown, _image);
    }
    p.setFont(font);
    p.setPen(FColors::primaryTextColor);
    p.drawText(QRectF(0, picture.bottom() + 10, width(), captionHeight), Qt::AlignCenter, TemplateChooser::caption(_number));
  }
  // Presses of other buttons are left unaccepted, so they pass on to the parent.
  void mousePressEvent(QMouseEvent* event) override { event->setAccepted(event->button() == Qt::LeftButton); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The choice is made on release and only inside the card, so sliding off before letting go
    // cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _onChoose(_number);
  }

 private:
  int _number;
  std::function<void(int)> _onChoose;
  QImage _image;
};

// The body's entrance: it fades in while growing from 90 % to its full size about its middle.
class InstagramFadeScale : public QGraphicsEffect {
 public:
  explicit InstagramFadeScale(QObject* parent) : QGraphicsEffect(parent) {}
  void setProgress(qreal progress) {
    _progress = progress;
    update();
  }

 protected:
  void draw(QPainter* painter) override {
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
    // The size in logical units, not in pixels: on a high-density screen the pixmap holds more
    // pixels than the area it covers, and the middle would otherwise be wrong.
    const QSizeF size = pixmap.deviceIndependentSize();
    const QPointF middle = QPointF(offset) + QPointF(size.width() / 2, size.height() / 2);
    // Progress 0 gives 0.9, 0.5 gives 0.95 and 1 gives the full size.
    const qreal scale = 0.9 + 0.1 * _progress;
    painter->save();
    painter->setOpacity(_progress);
    // Moving the origin to the middle before scaling and back afterwards keeps the middle fixed;
    // scaling alone would pull the body towards the origin.
    painter->translate(middle);
    painter->scale(scale, scale);
    painter->translate(-middle);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
  }

 private:
  // Zero makes the body fully transparent until the animation reports its first value, so it does
  // not flash at full strength.
  qreal _progress = 0;
};

// The scroll area's content: the chooser or the editor centred in the width.
class InstagramHolder : public QWidget {
 public:
  explicit InstagramHolder(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Bodies are inserted at index 0, ahead of this stretch, which takes up the spare height and
    // keeps them at the top.
    column->addStretch(1);
  }
};

}  // namespace

// ---- TemplateChooser ----

QString TemplateChooser::caption(int number) {
  switch (number) {
    case 1: return QStringLiteral("طرح یک (1:1)");
    case 2: return QStringLiteral("طرح دو (4:5)");
    case 3: return QStringLiteral("طرح سه (4:5)");
    case 4: return QStringLiteral("طرح چهار (4:5)");
    default: return {};
  }
}

TemplateChooser::TemplateChooser(std::function<void(int)> onChoose, QWidget* parent)
    : QWidget(parent), _onChoose(std::move(onChoose)) {
  setObjectName(QStringLiteral("instagramChooser"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The number of a card is row * 2 + n: the first row holds 1 and 2, the second 3 and 4.
  for (int row = 0; row < 2; ++row) {
    auto* line = new QWidget(this);
    line->setFixedHeight(250);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Right to left: the first of each pair stands at the right.
    for (int n = 1; n <= 2; ++n) layout->addWidget(new TemplateCard(row * 2 + n, [this](int k) { _onChoose(k); }, line), 1);
    column->addWidget(line);
  }
  column->addStretch(1);
}

// ---- InstagramView ----

bool InstagramView::animate = true;

InstagramView::InstagramView(InstagramBloc& bloc, QWidget* parent) : QWidget(parent), _bloc(bloc) {
  setObjectName(QStringLiteral("instagramView"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _scroll = new QScrollArea;
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->viewport()->setAutoFillBackground(false);
  _area = new InstagramHolder(_scroll);
  _scroll->setWidget(_area);
  // The scroll area fills what it holds; the page's own ground shows through instead.
  _area->setAutoFillBackground(false);
  ScaffoldBody::Options body;
  body.title = QStringLiteral("انتخاب قالب");
  body.pageIcon = QStringLiteral("instagram");
  body.barColor = FColors::fileDetailBg;
  body.foregroundColor = FColors::primaryTextColor;
  body.backAction = [this] { back(); };
  auto* scaffoldBody = new ScaffoldBody(body, _scroll);
  _bar = scaffoldBody->actionBar();
  layout->addWidget(new FScaffold(scaffoldBody));
  _bloc.subscribe(this, [this](const InstagramState& state) { render(state); });
  // The bloc may already hold a state worth showing, so it is drawn now and not only at the next
  // change.
  render(_bloc.state());
}

int InstagramView::inset() const { return std::max(0, (width() - maxWidth) / 2); }

void InstagramView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeBody();
}

// The content width W: the view's width without the insets, and never wider than the
// scroll area shows, so that the picture is never cut.
void InstagramView::placeBody() {
  // The floor of 100 keeps the width usable before the first real layout. When the viewport is
  // narrower than that, the side margins below are held at 0.
  const int w = std::max(100, std::min({maxWidth, width(), _scroll->viewport()->width()}));
  auto* column = static_cast<QVBoxLayout*>(_area->layout());
  const int side = std::max(0, (_scroll->viewport()->width() - w) / 2);
  column->setContentsMargins(side, 0, side, 0);
  if (_editor) _editor->setPictureWidth(w);
}

// Plays the entrance of a body just placed in the column. Effect and animation both belong to the
// body, so dropping it midway ends them too.
void InstagramView::reveal(QWidget* body) {
  if (!animate) return;
  auto* effect = new InstagramFadeScale(body);
  body->setGraphicsEffect(effect);
  auto* entrance = new QVariantAnimation(body);
  entrance->setDuration(transitionMs);
  entrance->setStartValue(0.0);
  entrance->setEndValue(1.0);
  entrance->setEasingCurve(QEasingCurve::OutCubic);
  // The body owns its effect and deletes it when the effect is replaced or removed, so the
  // animation keeps only a guarded pointer.
  QPointer<InstagramFadeScale> shown = effect;
  connect(entrance, &QVariantAnimation::valueChanged, body, [shown](const QVariant& value) {
    if (shown) shown->setProgress(value.toReal());
  });
  QPointer<QWidget> target = body;
  connect(entrance, &QVariantAnimation::finished, body, [target] {
    // Removing the effect deletes it and lets the body paint directly again, without the detour
    // through a pixmap.
    if (target) target->setGraphicsEffect(nullptr);
  });
  entrance->start(QAbstractAnimation::DeleteWhenStopped);
}

void InstagramView::render(const InstagramState& state) {
  if (state.status == InstagramStatus::open) return;
  if (!state.file) {
    // The file went from the store: nothing to draw from.
    if (_closing) return;
    // Further states without a file stop at the check above, so the message shows once and only
    // one page is popped.
    _closing = true;
    Utility::showSnack(QStringLiteral("فایل مورد نظر یافت نشد"), true);
    QPointer<InstagramView> self = this;
    // Popping waits for the event loop because render can run inside the constructor or a bloc
    // notification, where the view must not be destroyed under its own caller.
    QTimer::singleShot(0, this, [self] {
      if (!self) return;
      if (Router* router = Router::of(self); router && router->canPop()) router->pop();
    });
    return;
  }
  _bar->setTitle(state.templateNumber < 1 ? QStringLiteral("انتخاب قالب")
                                          : QStringLiteral("قالب ") + QString::number(state.templateNumber));
  auto* column = static_cast<QVBoxLayout*>(_area->layout());
  const int w = std::max(100, std::min({maxWidth, width(), _scroll->viewport()->width()}));
  // The old body may be the one whose tap led here: it goes once its event is over.
  const auto drop = [](QWidget* body) {
    if (!body) return;
    body->hide();
    // Losing its parent takes the old body out of the column at once, so it holds no space beside
    // the new one while it awaits deletion.
    body->setParent(nullptr);
    body->deleteLater();
  };
  if (state.status == InstagramStatus::selectTemplate) {
    drop(_editor);
    _editor = nullptr;
    // A chooser already in place is kept, so repeated states do not rebuild it or replay its
    // entrance.
    if (!_chooser) {
      _chooser = new TemplateChooser([this](int n) { _bloc.add(InstagramTemplateEvent{n}); }, _area);
      column->insertWidget(0, _chooser);
      reveal(_chooser);
    }
  } else {
    drop(_chooser);
    _chooser = nullptr;
    // The editor is rebuilt only for another template number; other states leave the current one,
    // and whatever it holds, in place.
    if (!_editor || _editor->templateNumber() != state.templateNumber) {
      drop(_editor);
      _editor = new ImageTemplate(state, w, _area);
      column->insertWidget(0, _editor, 0, Qt::AlignHCenter);
      reveal(_editor);
    }
  }
}

void InstagramView::back() {
  const InstagramState& state = _bloc.state();
  // From a template the way back leads to the chooser, asked for with -1, as numbers below 1 mean
  // that none is chosen. From the chooser it leaves the page.
  if (state.templateNumber >= 1) {
    _bloc.add(InstagramTemplateEvent{-1});
    return;
  }
  if (Router* router = Router::of(this); router && router->canPop()) router->pop();
}

// ---- InstagramPage ----

InstagramPage::InstagramPage(repository::ApplicationRepository& repository, const QString& query, QWidget* parent)
    : QWidget(parent), _bloc(makeBloc<InstagramBloc>(repository)) {
  setObjectName(QStringLiteral("page_instagram"));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _view = new InstagramView(*_bloc);
  layout->addWidget(_view);
  // Sent last, so that the view is already subscribed when the answering state arrives.
  _bloc->add(InstagramInitialEvent{query});
}

InstagramPage::~InstagramPage() = default;

}  // namespace app

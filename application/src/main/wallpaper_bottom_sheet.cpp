/*
 * Builds a bottom sheet with a sideways strip of wallpapers, some of which can be tinted with one
 * of six colours. A tap goes to the caller's callback, and then the items are refreshed. The items
 * keep no selection of their own: they read the active wallpaper and colour from the shared
 * settings whenever they paint or refresh, so a callback has to have stored the choice by the time
 * it returns for the sheet to show it. Items are added before the sheet is pushed, because the
 * strip places them when it is resized.
 */
#include "app/main/wallpaper_bottom_sheet.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

#include "app/common/overlay/modal_route.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_icons.h"
#include "app/common/values/material_colors.h"
#include "app/common/widget/color_circle.h"
#include "app/common/widget/f_button.h"
#include "common/widget/kit_paint.h"
#include "local_database/entities/settings.h"
#include "local_database/entities/wallpapers.h"

namespace app {

namespace {

constexpr int kItemWidth = 200;
constexpr int kThumbHeight = 400;
// The bar above the strip that holds the close button.
constexpr int kSheetBar = 48;

// Without settings this gives -1 for the wallpaper and, below, 0 for the colour, which matches
// none of the labels 1 to 6.
std::int64_t activeWallpaper() { return Statics::currentSettings ? Statics::currentSettings->wallpaper : -1; }
std::int64_t activeColor() { return Statics::currentSettings ? Statics::currentSettings->wallpaperColor : 0; }

// The picture 200 wide, tinted or not; cached by name, width, mode and tint.
QPixmap thumbnail(const QString& name, bool tint, std::int64_t label) {
  const QString path = Utility::getWallpaperDrawableBottomSheet(name);
  // The label is part of the key only for tinted pictures, so an untinted one is cached once,
  // whatever colour is active, while a tinted one has an entry for each label used.
  const QString key = QStringLiteral("wallsheet:") + path + (tint ? QString::number(label) : QStringLiteral("-"));
  QPixmap cached;
  if (QPixmapCache::find(key, &cached)) return cached;
  QImage image(path);
  // A picture that fails to load is not cached, so the next paint tries it again.
  if (image.isNull()) return {};
  // The format with alpha matters for the tint below, which takes its shape from the picture's
  // transparency.
  image = image.scaledToWidth(kItemWidth, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (tint) {
    QPainter p(&image);
    // SourceIn keeps the picture's alpha and replaces its colour: opaque parts take the label's
    // colour and transparent parts stay transparent.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), Utility::getWallpaperColor(static_cast<int>(label)));
  }
  cached = QPixmap::fromImage(image);
  QPixmapCache::insert(key, cached);
  return cached;
}

// The card of six label colours, left to right.
class LabelCard : public QWidget {
 public:
  LabelCard(std::int64_t wallpaperId, std::function<void(int)> onLabel, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("wallpaperLabels_%1").arg(wallpaperId));
    setFixedSize(180, 40);
    // Fixed so that label 1 stays leftmost in the right-to-left interface.
    setLayoutDirection(Qt::LeftToRight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The stretches on both sides centre the circles; six diameters of 30 add up to the card's
    // width of 180.
    row->addStretch(1);
    for (int label = 1; label <= 6; ++label) {
      auto* circle = new ColorCircle(this);
      circle->setObjectName(QStringLiteral("wallpaperColor_%1_%2").arg(wallpaperId).arg(label));
      circle->setLabel(label);
      circle->setColor(Utility::getWallpaperColor(label));
      circle->setDiameter(30);
      circle->setRingWidth(2);
      circle->setCheckSize(18);
      circle->setSelected(activeColor() == label);
      circle->setTapAction([onLabel, label] { onLabel(label); });
      _circles.push_back(circle);
      row->addWidget(circle);
    }
    row->addStretch(1);
  }

  void refresh() {
    for (ColorCircle* circle : _circles) {
      // A circle's label is its place in the list plus one, which holds because the constructor
      // appends them in order from 1 to 6.
      const int label = static_cast<int>(_circles.indexOf(circle)) + 1;
      circle->setSelected(activeColor() == label);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(FColors::primaryBackground);
    p.drawRoundedRect(QRectF(rect()), 20, 20);
  }

 private:
  QList<ColorCircle*> _circles;
};

// One wallpaper: its thumbnail on a raised card, the check when it is the active one, and its
// label card when it takes a colour. It rises from 400 below, later the further it stands.
class WallpaperItem : public QWidget {
 public:
  WallpaperItem(localdb::Wallpapers wallpaper, int index, const WallpaperBottomSheet::Choice& onWallpaper,
                const WallpaperBottomSheet::Choice& onColor, std::function<void()> refreshAll, QWidget* parent)
      : QWidget(parent), _wallpaper(std::move(wallpaper)), _onWallpaper(onWallpaper), _refreshAll(std::move(refreshAll)) {
    setObjectName(WallpaperBottomSheet::itemName(_wallpaper.id));
    setAccessibleName(QString::fromStdString(_wallpaper.name.value_or("")));
    setCursor(Qt::PointingHandCursor);
    _rise = new QVariantAnimation(this);
    // The items start to rise at the same moment, but the further ones take longer: the first
    // needs 50 ms, the tenth 500 ms.
    _rise->setDuration((index + 1) * 50);
    _rise->setEasingCurve(QEasingCurve::InOutCubic);
    connect(_rise, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      _offset = v.toInt();
      // The label card is a child widget and not part of the painting, so it has to be moved along
      // with the painted card.
      placeLabels();
      update();
    });
    if (WallpaperBottomSheet::takesColour(_wallpaper)) {
      // Copied because the lambda outlives this constructor's reference parameters.
      Choice colour = onColor;
      auto refresh = _refreshAll;
      _labels = new LabelCard(_wallpaper.id, [colour, refresh](int label) {
        // The choice is reported before the refresh, since the refresh reads the active colour
        // back from the settings.
        if (colour) colour(label);
        if (refresh) refresh();
      }, this);
    }
  }

  using Choice = WallpaperBottomSheet::Choice;

  void setOffset(int offset, bool animated) {
    // Stopped first so that a running animation cannot overwrite the new offset; an animated move
    // then starts from wherever the card is now.
    _rise->stop();
    if (!animated) {
      _offset = offset;
      placeLabels();
      update();
      return;
    }
    _rise->setStartValue(_offset);
    _rise->setEndValue(offset);
    _rise->start();
  }

  void refresh() {
    if (_labels) _labels->refresh();
    update();
  }

 protected:
  void resizeEvent(QResizeEvent*) override { placeLabels(); }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Only the painted card is shifted by the offset, not the widget. While the offset is large
    // the card lies partly or wholly below the widget's edge and is cut off there.
    const QRectF card = QRectF(rect()).adjusted(1, 1 + _offset, -1, _offset);
    QPainterPath shape;
    // The rounded and the plain rectangle overlap. With the default odd-even rule the overlap
    // would become a hole; winding fill makes it solid. The result has round corners at the top
    // and square ones at the bottom.
    shape.setFillRule(Qt::WindingFill);
    shape.addRoundedRect(card, 25, 25);
    shape.addRect(card.adjusted(0, 25, 0, 0));
    shape = shape.simplified();
    // Raised: a soft shadow under the card, then the card in the page colour.
    kit::paintCard(p, card, 25, FColors::primaryBackground, 25);
    p.fillPath(shape, FColors::primaryBackground);
    p.save();
    p.setClipPath(shape);
    const QPixmap thumb = thumbnail(QString::fromStdString(_wallpaper.name.value_or("null")),
                                    WallpaperBottomSheet::takesColour(_wallpaper), activeColor());
    if (!thumb.isNull()) {
      // Fitted to the width and repeated down over 400 pixels, centred in the card.
      const qreal top = card.center().y() - kThumbHeight / 2.0;
      // A picture 150 high is drawn three times, at 0, 150 and 300 below the top, and the clip
      // cuts what passes the card. The height test guards against a step of 0, which would never
      // end the loop.
      for (qreal y = top; y < top + kThumbHeight && thumb.height() > 0; y += thumb.height())
        p.drawPixmap(QPointF(card.left(), y), thumb);
    }
    p.restore();
    if (activeWallpaper() == _wallpaper.id) {
      const QRectF mark(card.center().x() - 25, card.center().y() - 25, 50, 50);
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      // A white disc 34 across, behind the check, so that the mark stays readable on the picture.
      p.drawEllipse(mark.adjusted(8, 8, -8, -8));
      FIcons::paint(p, mark, QStringLiteral("check-circle"), materialColor(MaterialSwatch::green, 600));
    }
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    // Asks for a release inside the item, so a press can be cancelled by dragging off it. The
    // event stays accepted either way and does not climb to the strip, whose own release handler
    // closes the sheet.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (_onWallpaper) _onWallpaper(_wallpaper.id);
    if (_refreshAll) _refreshAll();
  }

 private:
  void placeLabels() {
    // Uses the same top as the card in paintEvent, 1 + _offset; the two have to change together.
    // At x 10, the 180 wide label card is centred in the 200 wide item.
    if (_labels) _labels->move(10, 1 + _offset);
  }

  localdb::Wallpapers _wallpaper;
  Choice _onWallpaper;
  std::function<void()> _refreshAll;
  LabelCard* _labels = nullptr;
  QVariantAnimation* _rise;
  // Starts lowered, so the item is out of place until setOffset brings it to 0.
  int _offset = WallpaperBottomSheet::kRiseFrom;
};

// The sheet's content: one strip of items as wide as the window, scrolling sideways.
class WallpaperStrip : public QWidget {
 public:
  explicit WallpaperStrip(int height) : _height(height) {
    setObjectName(QLatin1String(WallpaperBottomSheet::sheetName));
    setLayoutDirection(Qt::LeftToRight);
    setAttribute(Qt::WA_TranslucentBackground);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("wallpaperStrip"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The row is wider than the view when there are many pictures, so its size is set by hand in
    // resizeEvent and not by the scroll area.
    _scroll->setWidgetResizable(false);
    QColor thumb = FColors::tertiaryTextColor;
    thumb.setAlpha(170);
    kit::styleThinScrollBar(_scroll->horizontalScrollBar(), thumb);
    _row = new QWidget;
    _scroll->setWidget(_row);
    // The scroll area, its viewport and the row would each paint a background of their own, so all
    // three are made transparent to let the wall show through.
    for (QWidget* w : {static_cast<QWidget*>(_scroll), _scroll->viewport(), _row}) {
      w->setAutoFillBackground(false);
      QPalette palette = w->palette();
      palette.setColor(QPalette::Window, Qt::transparent);
      palette.setColor(QPalette::Base, Qt::transparent);
      w->setPalette(palette);
    }
    // The pictures fill the strip and a click on one chooses it: the sheet needs a close of
    // its own for the mouse.
    _close = new CircleIcon(QStringLiteral("close"), 18, this);
    _close->setObjectName(QLatin1String(WallpaperBottomSheet::closeName));
    _close->setColor(FColors::primaryBackground);
    _close->setIconColor(FColors::primaryTextColor);
    _close->setIconSize(22);
    _close->setElevation(2);
    _close->setToolTip(QStringLiteral("بستن"));
    _close->setTapAction([this] { ModalRoute::popOf(this); });
  }

  QWidget* row() const { return _row; }
  void addItem(WallpaperItem* item) {
    item->setParent(_row);
    _items.push_back(item);
  }
  const QList<WallpaperItem*>& items() const { return _items; }

  QSize sizeHint() const override { return QSize(800, _height + kSheetBar); }

 protected:
  // A click on the sheet beside the pictures (the bar, the strip past its last picture)
  // closes it, as one above it does.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) ModalRoute::popOf(this);
  }

  void resizeEvent(QResizeEvent*) override {
    _scroll->setGeometry(rect().adjusted(0, kSheetBar, 0, 0));
    const QSize button = _close->sizeHint();
    // At the reading end of the bar: the right in the right-to-left interface.
    _close->setGeometry(width() - 12 - button.width(), (kSheetBar - button.height()) / 2, button.width(), button.height());
    const int h = _scroll->height();
    // Five items make a row 1000 wide, with the fourth starting at 600. The minimum of 1 keeps the
    // row from having no width when there are no items.
    _row->resize(std::max<int>(static_cast<int>(_items.size()) * kItemWidth, 1), h);
    for (int i = 0; i < _items.size(); ++i) _items[i]->setGeometry(i * kItemWidth, 0, kItemWidth, h);
  }

 private:
  int _height;
  CircleIcon* _close;
  QScrollArea* _scroll;
  QWidget* _row;
  QList<WallpaperItem*> _items;
};

}  // namespace

WallpaperBottomSheet::WallpaperBottomSheet(Choice onWallpaper, Choice onColor)
    : _onWallpaper(std::move(onWallpaper)), _onColor(std::move(onColor)) {}

// This one test decides both whether the picture is tinted and whether the item gets a label card.
bool WallpaperBottomSheet::takesColour(const localdb::Wallpapers& wallpaper) { return wallpaper.type >= 2; }

QString WallpaperBottomSheet::itemName(std::int64_t id) { return QStringLiteral("wallpaperItem_%1").arg(id); }

QPointer<ModalRoute> WallpaperBottomSheet::show(QWidget* context, std::int64_t count,
                                                 const std::vector<localdb::Wallpapers>& list) {
  QWidget* window = context ? context->window() : nullptr;
  const int screenHeight = window ? window->height() : 800;
  const int t = static_cast<int>(0.15 * screenHeight);
  // In a window 800 high this asks for 120 + 200 = 320, to which the strip's size hint adds the
  // bar of 48.
  auto* strip = new WallpaperStrip(t + 200);
  // The count is held between 0 and the list's size, so a negative count shows nothing and one
  // that is too large shows the whole list.
  const std::size_t shown = static_cast<std::size_t>(std::clamp<std::int64_t>(count, 0, static_cast<std::int64_t>(list.size())));
  // Holds the strip as a plain pointer. The items that keep this function are children of the
  // strip's row, so they do not outlive it.
  auto refreshAll = [strip] {
    for (WallpaperItem* item : strip->items()) item->refresh();
  };
  for (std::size_t i = 0; i < shown; ++i)
    strip->addItem(new WallpaperItem(list[i], static_cast<int>(i), _onWallpaper, _onColor, refreshAll, strip->row()));
  // The items rise together a moment after the sheet opens, the further ones later.
  QTimer::singleShot(kRiseDelayMs, strip, [strip] {
    for (WallpaperItem* item : strip->items()) item->setOffset(0, true);
  });

  ModalRoute::Options options;
  options.placement = ModalRoute::Placement::bottom;
  options.barrierColor = Qt::transparent;
  // The wall stays in sight, live, so that a choice shows on it at once.
  options.blurSigma = 0;
  return ModalRoute::push(context, strip, options);
}

}  // namespace app

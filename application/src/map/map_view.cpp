/*
 * Draws the map screen from the bloc's state and sends the user's actions back to it as events.
 * MapView builds its widgets once and subscribes; a new state then runs render, which updates the
 * map, chips and result panel and ends in relayout, because the children of the stack are placed
 * by hand. Tapping a file pin opens a MapMarkerCard over the whole window, and that card watches
 * the view so that it leaves together with it. The same view serves a page and a dialog; each
 * creates its own bloc and sends the initial event after the view has subscribed.
 */
#include "app/map/map_view.h"

#include <QEasingCurve>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/app/bootstrap.h"
#include "app/navigation/router.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/dialog/base_dialog.h"
#include "app/common/dialog/common_dialogs.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/widget/circular_loading.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/simple_menu_widget.h"
#include "app/file/details/model/file_details_open_model.h"
#include "app/file/filter/model/filter_open_model.h"
#include "app/map/tile_map.h"
#include "local_database/util/util.h"

namespace app {

namespace {

// Id of the chosen place in the pin list, where the other pins carry file ids.
constexpr qint64 kPlacePin = -1;
const QColor kRed(0xF4, 0x43, 0x36);

QString qs(const std::string& text) { return QString::fromStdString(text); }

// A raised white card with rounded corners.
class RaisedCard : public QWidget {
 public:
  explicit RaisedCard(qreal radius, QWidget* parent = nullptr) : QWidget(parent), _radius(radius) {
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 70));
    setGraphicsEffect(shadow);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // A theme colour that is not set is an invalid QColor, so white stands in for it.
    p.setBrush(FColors::cardBg.isValid() ? FColors::cardBg : QColor(Qt::white));
    p.drawRoundedRect(QRectF(rect()), _radius, _radius);
  }

 private:
  qreal _radius;
};

// A pictogram and an optional text that run an action on a click.
class TapIcon : public QWidget {
 public:
  TapIcon(QString icon, int size, std::function<void()> onTap, QWidget* parent = nullptr)
      : QWidget(parent), _icon(std::move(icon)), _size(size), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    // Leaves 10 pixels on either side of the pictogram. The height is left to the layout, and
    // callers may fix another size afterwards.
    setFixedWidth(size + 20);
  }
  void setIcon(const QString& icon) {
    _icon = icon;
    update();
  }
  const QString& icon() const { return _icon; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    FIcons::paint(p, QRectF((width() - _size) / 2.0, (height() - _size) / 2.0, _size, _size), _icon,
                  FColors::secondaryIconColor);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The release must still fall inside the widget, so dragging off before letting go cancels the
    // tap. An empty action is allowed; the rows of the marker card use the widget purely as a
    // picture.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
  }

 private:
  QString _icon;
  int _size;
  std::function<void()> _onTap;
};

// The circular map-type button.
class RoundButton : public QWidget {
 public:
  RoundButton(std::function<void()> onTap, QWidget* parent) : QWidget(parent), _onTap(std::move(onTap)) {
    setFixedSize(56, 56);
    setCursor(Qt::PointingHandCursor);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 80));
    setGraphicsEffect(shadow);
  }
  void setIcon(const QString& icon) {
    _icon = icon;
    update();
  }
  const QString& icon() const { return _icon; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(FColors::colorPrimaryDark.isValid() ? FColors::colorPrimaryDark : QColor(0x26, 0x32, 0x38));
    p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    FIcons::paint(p, QRectF(16, 16, 24, 24), _icon, Qt::white);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
  }

 private:
  QString _icon;
  std::function<void()> _onTap;
};

// A filter chip: a pill with a small round close button and its label.
class FilterChip : public QWidget {
 public:
  FilterChip(const QString& label, std::function<void()> onRemove, QWidget* parent = nullptr) : QWidget(parent) {
    setFixedHeight(45);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 14, 0);
    row->setSpacing(6);
    auto* close = new TapIcon(QStringLiteral("close"), 16, std::move(onRemove), this);
    close->setObjectName(QStringLiteral("mapChipClose"));
    // Replaces the width of 36 that TapIcon gives itself for a pictogram of 16.
    close->setFixedSize(28, 28);
    row->addWidget(close);
    auto* text = new QLabel(label, this);
    text->setFont(appFont(15));
    text->setStyleSheet(QStringLiteral("color: %1;").arg(FColors::primaryTextColor.name()));
    row->addWidget(text);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(FColors::splitterLine.isValid() ? FColors::splitterLine : QColor(0xDD, 0xDD, 0xDD), 1));
    p.setBrush(FColors::cardBg.isValid() ? FColors::cardBg : QColor(Qt::white));
    // The half-pixel inset keeps the one-pixel outline inside the widget. The radius of 22.5 is
    // half the fixed height of 45, which rounds the ends fully.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 22.5, 22.5);
  }
};

// Covers the view behind the result panel; a tap on it closes the panel.
class Backdrop : public QWidget {
 public:
  Backdrop(std::function<void()> onTap, QWidget* parent) : QWidget(parent), _onTap(std::move(onTap)) {}

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && _onTap) _onTap();
  }

 private:
  std::function<void()> _onTap;
};

// Draws a widget scaled about its centre (the card's grow and settle when it shows).
class ScaleEffect : public QGraphicsEffect {
 public:
  using QGraphicsEffect::QGraphicsEffect;
  void setScale(qreal scale) {
    _scale = scale;
    update();
  }
  qreal scale() const { return _scale; }

 protected:
  QRectF boundingRectFor(const QRectF& rect) const override {
    // Room for the overshoot above the widget's own size.
    return rect.adjusted(-rect.width() * 0.03, -rect.height() * 0.03, rect.width() * 0.03, rect.height() * 0.03);
  }
  void draw(QPainter* painter) override {
    QPoint offset;
    // The shot is taken unpadded and in logical coordinates, the same space as the box below, so
    // drawing it at its offset puts it exactly where the widget stands.
    const QPixmap shot = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    const QRectF box = sourceBoundingRect(Qt::LogicalCoordinates);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Moving the centre to the origin, scaling and moving back keeps the centre fixed at any
    // scale. Scaling without the two moves would also shift the widget away from its place.
    painter->translate(box.center());
    painter->scale(_scale, _scale);
    painter->translate(-box.center());
    painter->drawPixmap(offset, shot);
    painter->restore();
  }

 private:
  qreal _scale = 1;
};

// Builds the full pin list for the tile map: the place pin first, if there is one, then a pin for
// each file marker. The place pin takes no taps and stays out of clusters, while file pins keep
// MapMarker's defaults for both.
std::vector<MapMarker> pinsOf(const std::optional<LatLng>& place, const std::vector<MapMarkerModel>& markers) {
  std::vector<MapMarker> pins;
  pins.reserve(markers.size() + 1);
  if (place) {
    MapMarker red;
    red.id = kPlacePin;
    red.position = *place;
    red.color = kRed;
    red.box = QSizeF(40, 40);
    red.iconHeight = 35;
    red.tappable = false;
    red.clusters = false;
    pins.push_back(red);
  }
  for (const MapMarkerModel& m : markers) {
    MapMarker pin;
    pin.id = m.id;
    pin.position = m.position;
    pin.icon = QStringLiteral("file-marker");
    pin.color = m.color;
    pin.box = QSizeF(50, 50);
    pin.iconHeight = 45;
    pins.push_back(pin);
  }
  return pins;
}

}  // namespace

// --- the card over the window ---

QPointF MapMarkerCard::cardPosition(const QRectF& pin, bool rent) {
  // The card starts 170 above the pin, or 200 for a rent trade. If that leaves 5 pixels or less at
  // the top, it goes 5 below the pin instead: for a sale pin at y 150 with height 50, the upper
  // place would be -20, so the card starts at 205.
  const qreal above = pin.y() - (rent ? 200 : 170);
  const qreal top = above > 5 ? above : pin.y() + pin.height() + 5;
  // The card extends to the left, with its right edge at 95 percent of the pin's width: a pin 50
  // wide at x 600 puts that edge at 647.5. Near the window's left side the card is held at x 5
  // instead.
  const qreal left = pin.x() - (kWidth - 0.95 * pin.width());
  return {left > 5 ? left : 5, top};
}

QString MapMarkerCard::detailsParams(std::int64_t fileId) {
  FileDetailsOpenModel model;
  model.channelPage = false;
  model.currentId = -1;
  model.page = 1;
  model.requiresAccessCheck = true;
  model.fileId = fileId;
  return model.toJsonText();
}

// The pin box has to be in window coordinates, because this widget is a child of the window and
// covers all of it. The constructor also shows the card, starts both animations and takes the
// focus; the caller still has to call setOrigin to tie the card to its view.
MapMarkerCard::MapMarkerCard(const MapMarkerModel& model, const QRectF& pin, QWidget* window)
    : QWidget(window), _model(model), _pin(pin), _window(window) {
  setObjectName(QStringLiteral("mapMarkerCard"));
  setLayoutDirection(Qt::RightToLeft);
  setGeometry(window->rect());
  // Lets eventFilter stretch the darkening when the window is resized.
  window->installEventFilter(this);
  const bool rent = MapMarkerModel::isRentTrade(model.tradeType);

  _card = new RaisedCard(10, this);
  _card->setObjectName(QStringLiteral("mapMarkerCardPanel"));
  auto* column = new QVBoxLayout(_card);
  // Kept under the 200 (rent) and 170 pixels the card stands above its pin.
  column->setContentsMargins(10, 8, 10, 10);
  column->setSpacing(10);
  auto* title = new QLabel(model.title(), _card);
  title->setObjectName(QStringLiteral("mapCardTitle"));
  title->setFont(appFont(22, QFont::Bold));
  title->setStyleSheet(QStringLiteral("color: %1;").arg(FColors::primaryTextColor.name()));
  column->addWidget(title);
  // Adds one row with a pictogram, a label and a value. The name goes to the row, and the name
  // with "Text" added goes to its label.
  auto addRow = [&](const QString& icon, const QString& label, const QString& value, const QString& name) {
    auto* row = new QWidget(_card);
    row->setObjectName(name);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    auto* pict = new TapIcon(icon, 16, {}, row);
    pict->setFixedSize(20, 20);
    pict->setCursor(Qt::ArrowCursor);
    line->addWidget(pict);
    auto* text = new QLabel(row);
    text->setObjectName(name + QStringLiteral("Text"));
    text->setTextFormat(Qt::RichText);
    text->setFont(appFont(13));
    // Label and value are escaped because the text is read as markup, where a stray angle bracket
    // in an owner's name would break the row. All four values go through one arg call, so a
    // percent sign with a digit in a name is not taken for a placeholder.
    text->setText(QStringLiteral("<span style='color:%1'>%2</span><span style='color:%3'>%4</span>")
                      .arg(FColors::secondaryTextColor.name(), label.toHtmlEscaped(),
                           FColors::primaryTextColor.name(), value.toHtmlEscaped()));
    // Keeps the wording without markup next to the rich text.
    text->setProperty("plain", label + value);
    line->addWidget(text, 1);
    column->addWidget(row);
  };
  addRow(QStringLiteral("account"), QStringLiteral("مالک : "), model.ownerName, QStringLiteral("mapCardOwner"));
  const QString toman = QStringLiteral(" تومان");
  if (rent) {
    addRow(QStringLiteral("cash"), QStringLiteral("مبلغ رهن : "), model.mortgagePrice + toman,
           QStringLiteral("mapCardMortgage"));
    addRow(QStringLiteral("cash"), QStringLiteral("مبلغ اجاره : "), model.rentPrice + toman,
           QStringLiteral("mapCardRent"));
  } else {
    addRow(QStringLiteral("cash"), model.totalTitle + QStringLiteral(" : "), model.totalPrice + toman,
           QStringLiteral("mapCardTotal"));
  }
  auto* button = new FButton(QStringLiteral("مشــــاهده فایــل"), _card);
  button->setObjectName(QStringLiteral("mapCardButton"));
  button->setBoxSize(0, 45);
  button->setCornerRadius(22.5);
  button->setTapAction([this] { openFile(); });
  column->addWidget(button);
  _card->setFixedWidth(kWidth);
  _card->adjustSize();
  // The place is worked out from the fixed 170 and 200, not from the height just computed, so a
  // further row would need those numbers raised as well.
  _card->move(cardPosition(pin, rent).toPoint());

  // Each showing grows the card from 0.8 to 1.05 of its size, then settles it by 0.95.
  auto* scale = new ScaleEffect(_card);
  scale->setScale(0.8);
  // A widget holds one graphics effect at a time, so this replaces and deletes the shadow that
  // RaisedCard installed.
  _card->setGraphicsEffect(scale);
  auto* grow = new QVariantAnimation(this);
  grow->setDuration(180);
  grow->setStartValue(0.0);
  grow->setEndValue(1.0);
  connect(grow, &QVariantAnimation::valueChanged, this, [scale](const QVariant& v) {
    const qreal t = v.toReal();
    const QEasingCurve ease(QEasingCurve::InOutQuad);
    // The first half runs from 0.8 to 1.05 and the second from 1.05 down to 0.9975, which is 1.05
    // times 0.95. At t = 0.25 the eased value is 0.5, giving a scale of 0.925. Both halves meet at
    // 1.05, so there is no jump at t = 0.5.
    scale->setScale(t < 0.5 ? 0.8 + 0.25 * ease.valueForProgress(t * 2)
                            : 1.05 * (1 - 0.05 * ease.valueForProgress(t * 2 - 1)));
  });
  // This animation plays once and deletes itself. The fade below must stay, since dismiss plays it
  // backwards.
  grow->start(QAbstractAnimation::DeleteWhenStopped);

  _fade = new QVariantAnimation(this);
  _fade->setDuration(kFadeMs);
  _fade->setStartValue(0.0);
  _fade->setEndValue(1.0);
  connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _opacity = v.toReal();
    update();
  });
  _fade->start();
  setFocusPolicy(Qt::StrongFocus);
  raise();
  show();
  // Without the focus, keyPressEvent would not get the back and escape keys.
  setFocus(Qt::PopupFocusReason);
}

bool MapMarkerCard::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _window && event->type() == QEvent::Resize) setGeometry(_window->rect());
  // The card stands over the window, not in the map: once the map is covered or gone (a page
  // opened over it, the back action), the card and its darkening go with it at once.
  if (watched == _origin && event->type() == QEvent::Hide) {
    hide();
    // Deferred because this object is still running as the event filter at this point.
    deleteLater();
  }
  return QWidget::eventFilter(watched, event);
}

void MapMarkerCard::setOrigin(QWidget* origin) {
  if (_origin) _origin->removeEventFilter(this);
  _origin = origin;
  if (!origin) return;
  origin->installEventFilter(this);
  // Destruction is watched besides hiding, so the card also goes when its view is deleted. The
  // connection has this card as its context and ends with it.
  connect(origin, &QObject::destroyed, this, [this] {
    hide();
    deleteLater();
  });
}

void MapMarkerCard::keyPressEvent(QKeyEvent* event) {
  // The back key takes the card away first, as it closes any sheet over a page.
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
    dismiss();
    return;
  }
  QWidget::keyPressEvent(event);
}

void MapMarkerCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // At full opacity the alpha is 114 of 255, as 0.45 times 255 is 114.75 and the fraction is cut.
  p.fillRect(rect(), QColor(0, 0, 0, int(255 * 0.45 * _opacity)));
  // The pin above the darkening, where it stands on the map.
  const qreal side = 45;
  // This is a second picture of the pin, centred in the box passed at opening. Its side of 45
  // equals the icon height that pinsOf gives to file pins, so both must change together.
  FIcons::paint(p,
                QRectF(_pin.center().x() - side / 2, _pin.center().y() - side / 2, side, side),
                QStringLiteral("file-marker"), _model.color);
}

void MapMarkerCard::mouseReleaseEvent(QMouseEvent* event) {
  // A release on a blank part of the card is passed up to this widget too, so the card's own area
  // has to be left out.
  if (event->button() == Qt::LeftButton && !_card->geometry().contains(event->position().toPoint())) dismiss();
}

void MapMarkerCard::dismiss() {
  // A repeated dismiss during the fade-out changes nothing.
  if (_fade->direction() == QAbstractAnimation::Backward && _fade->state() == QAbstractAnimation::Running) return;
  _card->hide();
  _fade->setDirection(QAbstractAnimation::Backward);
  // Connected here and not in the constructor, because the end of the opening fade would otherwise
  // delete the card.
  connect(_fade, &QVariantAnimation::finished, this, &QObject::deleteLater);
  // A fade that is still running turns round at its current darkness. One that has finished must
  // be started again, and then runs from full darkness back to none.
  if (_fade->state() != QAbstractAnimation::Running) _fade->start();
}

void MapMarkerCard::openFile() {
  // The details page opens above the map, in the map's router.
  const QString params = detailsParams(_model.id);
  hide();
  // The deletion waits for the event loop, so _origin can still be read on the next line.
  deleteLater();
  if (_origin) Utility::pushPage(_origin, QStringLiteral("file_details"), {{QStringLiteral("params"), params}});
}

// --- the screen ---

int MapView::sideMargin(int width, bool isPage) {
  // Limits the content to 700 pixels: a width of 1000 leaves 150 on each side. Up to 700 a page
  // uses the full width, while the dialog keeps at least 8 on each side.
  const int m = width > 700 ? (width - 700) / 2 : 0;
  return isPage ? m : std::max(m, 8);
}

// Each answer adds 55 to a base of 100, so three answers give 265 and five give 375. From six on
// the height stays at 380.
int MapView::resultPanelHeight(int answers) { return answers <= 5 ? 55 * answers + 100 : 380; }

int MapView::resultPanelGap(int viewHeight, int panelHeight) {
  // The panel starts at y 85, and this is what remains below it. A view of 600 with a panel of 265
  // leaves 250. A view of 475 with a panel of 380 leaves 10, which is raised to 20, and relayout
  // then shortens the panel to 370.
  const int gap = viewHeight - 85 - panelHeight;
  if (gap <= 0) return 0;
  return std::max(gap, 20);
}

// The bloc is held by reference and belongs to the page or dialog around the view. A filled
// onClose means the view sits in a dialog; the page passes an empty one, and closeStep then looks
// for a window or router instead.
MapView::MapView(MapBloc& bloc, bool isPage, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), _bloc(bloc), _isPage(isPage), _onClose(std::move(onClose)) {
  setObjectName(QStringLiteral("mapView"));
  _stack = new QWidget;
  _stack->setObjectName(QStringLiteral("mapStack"));
  // The scaffold decides the size of the stack, so the stack's own resize has to trigger relayout,
  // not just that of the view.
  _stack->installEventFilter(this);

  _map = new TileMap(_stack);
  _map->setObjectName(QStringLiteral("mapTiles"));
  // Stays hidden until render gets a state with a reset controller and has set the camera.
  _map->hide();
  connect(_map, &TileMap::tapped, this, [this](const LatLng& point) { _bloc.add(MapSelectEvent{point}); });
  connect(_map, &TileMap::markerTapped, this,
          [this](qint64 id, const QRectF& box) { showCard(id, box); });

  // The search bar.
  _searchBar = new RaisedCard(8, _stack);
  _searchBar->setObjectName(QStringLiteral("mapSearchBar"));
  _searchBar->setFixedHeight(60);
  auto* bar = new QHBoxLayout(_searchBar);
  bar->setContentsMargins(10, 0, 6, 0);
  bar->setSpacing(6);
  auto* city = new QWidget(_searchBar);
  city->setObjectName(QStringLiteral("mapCitySelector"));
  city->setCursor(Qt::PointingHandCursor);
  auto* cityRow = new QHBoxLayout(city);
  cityRow->setContentsMargins(0, 0, 0, 0);
  cityRow->setSpacing(2);
  _cityLabel = new QLabel(city);
  _cityLabel->setObjectName(QStringLiteral("mapCityName"));
  _cityLabel->setFont(appFont(16));
  _cityLabel->setStyleSheet(QStringLiteral("color: %1;").arg(FColors::primaryTextColor.name()));
  cityRow->addWidget(_cityLabel);
  auto* chevron = new TapIcon(QStringLiteral("chevron-down"), 20, [this] { _bloc.add(MapSelectCityEvent{}); }, city);
  chevron->setFixedWidth(24);
  cityRow->addWidget(chevron);
  // Catches releases on the city name and the blank space around it. The chevron handles its own
  // release, so one click does not send the event twice.
  city->installEventFilter(this);
  bar->addWidget(city);
  _searchField = new QLineEdit(_searchBar);
  _searchField->setObjectName(QStringLiteral("mapSearchField"));
  _searchField->setPlaceholderText(QStringLiteral("جستجو"));
  _searchField->setFrame(false);
  _searchField->setFont(appFont(18));
  _searchField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; }")
                                  .arg(FColors::primaryTextColor.name()));
  // textEdited reports the user's typing but not setText, so the text written by render is not
  // sent back to the search controller.
  connect(_searchField, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (_bloc.state().searchController) _bloc.state().searchController->text = text;
  });
  connect(_searchField, &QLineEdit::returnPressed, this, [this] { _bloc.add(MapSearchEvent{}); });
  bar->addWidget(_searchField, 1);
  _spinner = new CircularLoading(IndicatorSize::normal, std::nullopt, 2, _searchBar);
  _spinner->setObjectName(QStringLiteral("mapSearchSpinner"));
  _spinner->hide();
  bar->addWidget(_spinner);
  _spinnerGap = new QWidget(_searchBar);
  _spinnerGap->setFixedWidth(10);
  _spinnerGap->hide();
  bar->addWidget(_spinnerGap);
  _filterButton = new TapIcon(QStringLiteral("filter"), 26, [this] { openFilter(); }, _searchBar);
  _filterButton->setObjectName(QStringLiteral("mapFilterButton"));
  _filterButton->hide();
  bar->addWidget(_filterButton);

  _chips = new QScrollArea(_stack);
  _chips->setObjectName(QStringLiteral("mapChips"));
  _chips->setFrameShape(QFrame::NoFrame);
  _chips->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _chips->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // relayout sets the row's size itself, so the scroll area must not resize it.
  _chips->setWidgetResizable(false);
  _chips->setStyleSheet(QStringLiteral("background: transparent;"));
  _chips->hide();

  // Sends the selection event without a point, as a result with unreadable coordinates does.
  _backdrop = new Backdrop([this] { _bloc.add(MapPlaceSelectedEvent{}); }, _stack);
  _backdrop->setObjectName(QStringLiteral("mapResultBackdrop"));
  _backdrop->hide();
  _results = new RaisedCard(8, _stack);
  _results->setObjectName(QStringLiteral("mapResultPanel"));
  new QVBoxLayout(_results);
  _results->layout()->setContentsMargins(8, 8, 8, 8);
  _results->hide();

  auto* type = new RoundButton(
      [this] {
        _bloc.add(MapTypeEvent{_bloc.state().mapType == MapType::normal ? MapType::satellite : MapType::normal});
      },
      _stack);
  type->setObjectName(QStringLiteral("mapTypeButton"));
  type->setIcon(QStringLiteral("satellite-variant"));
  _typeButton = type;

  QWidget* body = _stack;
  // The page gets a body with title and icon, while the dialog puts the stack straight into the
  // scaffold.
  if (_isPage) {
    ScaffoldBody::Options options;
    options.title = QStringLiteral("نقشه");
    options.pageIcon = QStringLiteral("map");
    body = new ScaffoldBody(options, _stack);
  }
  _scaffold = new FScaffold(body, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(_scaffold);

  // Two statuses are requests rather than something to draw: select closes the view and selectCity
  // opens the menu. Both return before render, so the widgets keep what they last showed.
  _bloc.subscribe(this, [this](const MapState& state) {
    // After the handler has handed the point over: closing may take the state holder with it.
    if (state.status == MapStatus::select) return QTimer::singleShot(0, this, [this] { closeStep(); });
    if (state.status == MapStatus::selectCity) return openCityMenu(state);
    render(state);
  });
  // Draws the state the bloc already holds, without waiting for an event.
  render(_bloc.state());
}

void MapView::render(const MapState& state) {
  // Sets up the camera and controllers before the map is first shown. Once the map is on screen
  // the block is skipped, so a new state does not pull the user's view back from here. isVisible
  // is also false while a parent is hidden, so until then each state with a reset controller sets
  // the camera again.
  if (state.resetController && !_map->isVisible()) {
    _map->setCamera(state.place.value_or(MapBloc::kFallbackCentre), 14);
    _map->setController(state.mapController.get());
    _map->setResetSignal(state.resetController.get());
    _map->show();
  }
  _map->setMapType(state.mapType);
  // render also runs for changes such as the spinner's, so the pins are rebuilt just when the
  // markers or the place differ from those last handed over.
  if (_shownMarkers != state.markers || _shownPlace != state.place) {
    _shownMarkers = state.markers;
    _shownPlace = state.place;
    _map->setMarkers(pinsOf(state.place, state.markers));
  }
  _cityLabel->setText(state.cityName.value_or(QString()));
  // setText moves the cursor to the end, so writing an equal text would disturb someone typing in
  // the middle.
  if (state.searchController && _searchField->text() != state.searchController->text)
    _searchField->setText(state.searchController->text);
  const bool loading = state.status == MapStatus::searchLoading;
  _spinner->setVisible(loading);
  _spinnerGap->setVisible(loading);
  // Choosing a place works without filters, so the button goes away in that mode, as the chips do
  // in rebuildChips.
  _filterButton->setVisible(!state.selectable);
  // The cast holds because the constructor stores a RoundButton here. The icon shows the map type
  // a click leads to, not the present one.
  static_cast<RoundButton*>(_typeButton)
      ->setIcon(state.mapType == MapType::normal ? QStringLiteral("satellite-variant") : QStringLiteral("map"));
  rebuildChips(state);
  rebuildResults(state);
  // Must come last: it reads the visibility of the chips and the answer count that the two calls
  // above have just set.
  relayout();
}

void MapView::rebuildChips(const MapState& state) {
  if (state.selectable) {
    _chips->hide();
    return;
  }
  // The position in this list is the index sent with MapFilterRemoveEvent, so the bloc has to
  // count in the same order: trade type, property type, then filters. A type of 0 takes no place.
  // With both types set the first filter has index 2; with one of them it has index 1.
  QStringList labels;
  if (state.tradeType) labels << qs(localdb::Util::getTradeName(state.tradeType));
  if (state.propertyType) labels << qs(localdb::Util::getPropertyName(state.propertyType));
  for (const localdb::FilterModel& f : state.filters) labels << qs(f.title().value_or(std::string()));
  auto* row = new QWidget;
  row->setLayoutDirection(Qt::RightToLeft);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(5);
  for (int i = 0; i < labels.size(); ++i) {
    auto* chip = new FilterChip(labels[i], [this, i] { _bloc.add(MapFilterRemoveEvent{i}); }, row);
    chip->setObjectName(QStringLiteral("mapChip_%1").arg(i));
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    line->addWidget(chip);
  }
  line->addStretch(1);
  row->adjustSize();
  // The scroll area takes the row over and deletes the previous one with its chips.
  _chips->setWidget(row);
  _chips->setVisible(!labels.isEmpty());
}

void MapView::rebuildResults(const MapState& state) {
  // An empty answer list still opens the panel, just without rows.
  const bool shown = state.status == MapStatus::searchResult && state.searchResult;
  _backdrop->setVisible(shown);
  _results->setVisible(shown);
  if (!shown) {
    // -1 tells relayout that there is no panel to place; 0 is a real count, for a search without
    // matches.
    _answers = -1;
    return;
  }
  QLayout* column = _results->layout();
  // takeAt hands the layout item over, so it is deleted here. The row itself goes later, since its
  // own click may still be running. The stretch from the last run is removed as well, and it has
  // no widget.
  while (QLayoutItem* item = column->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  _answers = int(state.searchResult->size());
  int index = 0;
  for (const api::AddressModel& answer : *state.searchResult) {
    MenuModel model(qs(answer.listLabel()));
    model.icon = QStringLiteral("city");
    auto* row = new SimpleMenuWidget(model, _results);
    row->setObjectName(QStringLiteral("mapResult_%1").arg(index++));
    // Copies the texts, because the answer belongs to a state that can be replaced before the row
    // is tapped.
    const std::string lat = answer.lat;
    const std::string lon = answer.lng;
    row->setTapAction([this, lat, lon] {
      bool okLat = false;
      bool okLon = false;
      const double y = QString::fromStdString(lat).trimmed().toDouble(&okLat);
      const double x = QString::fromStdString(lon).trimmed().toDouble(&okLon);
      if (okLat && okLon)
        _bloc.add(MapPlaceSelectedEvent{LatLng{y, x}});
      else
        _bloc.add(MapPlaceSelectedEvent{});
    });
    column->addWidget(row);
  }
  // Takes up the spare height, so that the rows stay together at the top of the panel.
  static_cast<QVBoxLayout*>(column)->addStretch(1);
}

void MapView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

bool MapView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _stack && event->type() == QEvent::Resize) relayout();
  // The selector is recognised by its object name, as the constructor keeps no pointer to it.
  // Returning true stops the release here.
  if (watched->objectName() == QLatin1String("mapCitySelector") && event->type() == QEvent::MouseButtonRelease) {
    _bloc.add(MapSelectCityEvent{});
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void MapView::relayout() {
  const int w = _stack->width();
  const int h = _stack->height();
  // The stack may have no size before its first layout; its resize event leads back here later.
  if (w <= 0 || h <= 0) return;
  const int m = sideMargin(w, _isPage);
  _map->setGeometry(0, 0, w, h);
  // The bar spans y 30 to 90 and the chips start at 100. The result panel starts at 85 and so
  // covers the bar's lowest 5 pixels.
  _searchBar->setGeometry(m, 30, w - 2 * m, 60);
  if (_chips->isVisible()) {
    _chips->setGeometry(10, 100, w - 20, 45);
    if (QWidget* row = _chips->widget()) {
      // A short row is widened to the visible width, so its right-to-left layout puts the chips at
      // the right edge. A longer row keeps its own width and can be scrolled.
      row->resize(std::max(row->sizeHint().width(), w - 20), 45);
      // Chips stand from the start (right) edge.
      _chips->horizontalScrollBar()->setValue(_chips->horizontalScrollBar()->maximum());
    }
  }
  _backdrop->setGeometry(0, 0, w, h);
  if (_answers >= 0) {
    // A short view keeps a gap of 20 under the panel, or none when even that leaves no room.
    const int panel = resultPanelHeight(_answers);
    const int gap = resultPanelGap(h, panel);
    // In a view lower than 85 the remaining height is negative, and the outer max turns it into 0.
    _results->setGeometry(m, 85, w - 2 * m, std::max(0, std::min(panel, h - 85 - gap)));
  }
  _typeButton->move(20, h - 20 - _typeButton->height());
  // The order of these calls sets the stacking: the backdrop covers the map, bar and chips, the
  // panel lies above it, and the type button can be clicked over both.
  _backdrop->raise();
  _results->raise();
  _typeButton->raise();
}

void MapView::showCard(std::int64_t fileId, const QRectF& pinOnMap) {
  const auto& markers = _bloc.state().markers;
  const auto it = std::find_if(markers.begin(), markers.end(), [&](const MapMarkerModel& m) { return m.id == fileId; });
  // An id without a marker in the present state opens nothing.
  if (it == markers.end()) return;
  QWidget* window = this->window();
  if (!window || !_map->isVisible()) return;
  // The box arrives in map coordinates, while the card needs those of the window. With the map's
  // corner at (0, 40) in the window, a pin at (100, 200) moves to (100, 240).
  const QRectF onWindow(QPointF(_map->mapTo(window, pinOnMap.topLeft().toPoint())), pinOnMap.size());
  // A new card replaces the one before it, so their darkenings do not add up.
  if (_card) _card->deleteLater();
  _card = new MapMarkerCard(*it, onWindow, window);
  _card->setOrigin(this);
}

void MapView::closeStep() {
  // Closing happens once. Without this guard a second select status could pop the page beneath as
  // well.
  if (_closed) return;
  _closed = true;
  if (_onClose) {
    // In a dialog only the dialog closes, never a window.
    _onClose();
    return;
  }
  if (Statics::multiWindowsMode) {
    WindowEntry* window = WindowScope::of(this);
    // Takes the current window when the view has no window scope of its own.
    if (!window) window = currentWindow();
    // A window still on its first page, with nothing to pop, is closed as a whole, because there
    // is no page to go back to. The desktop is exempt and falls through to the router, as does a
    // window with pages to pop.
    if (window && window->id != QLatin1String("desktop") && window->router() && !window->router()->canPop() &&
        window->isOnInitialPage) {
      WindowManagerTaskbar::instance().closeWindow(window->id);
      return;
    }
  }
  if (Router* router = Router::of(this)) router->pop();
}

void MapView::openCityMenu(const MapState& state) {
  MenuDialog menu;
  menu.title = QStringLiteral("انتخاب شهر");
  menu.icon = QStringLiteral("city");
  std::vector<QString> titles;
  for (const localdb::City& city : state.cities) {
    // A city without a title still takes an entry, which keeps the menu's indexes in step with
    // titles.
    titles.push_back(qs(city.title.value_or(std::string())));
    menu.items.append(MenuModel(titles.back()));
  }
  QPointer<MapBloc> bloc = &_bloc;
  // The titles are captured by value, so the chosen index refers to the list as it was shown even
  // if the state changes meanwhile. The guarded pointer covers a bloc that is gone by the time of
  // the choice.
  menu.onSelected = [bloc, titles](int i) {
    if (bloc && i >= 0 && i < int(titles.size())) bloc->add(MapCitySelectedEvent{titles[std::size_t(i)]});
  };
  menu.show(this);
}

void MapView::openFilter() {
  QPointer<MapBloc> bloc = &_bloc;
  // Set before the page is pushed, so that it is in place when a result arrives. A value of
  // another type is ignored but still uses the callback up. Clearing comes last, since it may
  // destroy this lambda along with the captured pointer.
  pageResultCallback() = [bloc](const QVariant& value) {
    if (bloc && value.canConvert<std::vector<localdb::FilterModel>>())
      bloc->add(MapFiltersChangedEvent{value.value<std::vector<localdb::FilterModel>>()});
    pageResultCallback() = nullptr;
  };
  const MapState& state = _bloc.state();
  FilterOpenModel model;
  // The filter page starts from the choices now in force.
  model.tradeType = state.tradeType;
  model.propertyType = state.propertyType;
  model.filters = state.filters;
  model.canChangeTrade = true;
  model.returnResults = true;
  Utility::pushPage(this, QStringLiteral("filter"), {{QStringLiteral("query"), model.toJsonText()}});
}

// --- the page and the dialog ---

MapPage::MapPage(repository::ApplicationRepository& repository, const QString& query, QWidget* parent)
    : QWidget(parent), _bloc(makeBloc<MapBloc>(repository)) {
  setObjectName(QStringLiteral("page_map"));
  // The empty close action makes closeStep leave through the window or the router.
  _view = new MapView(*_bloc, true, {}, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_view);
  // Sent after the view has subscribed, so the states it leads to reach render.
  _bloc->add(MapInitialEvent{query});
}

namespace {
// The dialog's content: its own state holder, closed with the dialog.
class MapDialogContent : public QWidget {
 public:
  MapDialogContent(repository::ApplicationRepository& repository, const QString& json, int height, QWidget* parent)
      : QWidget(parent), _bloc(makeBloc<MapBloc>(repository)) {
    setObjectName(QStringLiteral("mapSelectDialog"));
    setFixedHeight(height);
    setMinimumWidth(200);
    QPointer<QWidget> self = this;
    // The close action holds a guarded pointer, so a call after the content is gone does nothing.
    // Passing false keeps the side margins of at least 8 and leaves out the page title.
    auto* view = new MapView(*_bloc, false, [self] {
      if (self) BaseDialog::close(self);
    }, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    _bloc->add(MapInitialEvent{json});
  }

 private:
  BlocPtr<MapBloc> _bloc;
};
}  // namespace

QPointer<ModalRoute> MapSelectDialog::show(QWidget* context) const {
  // A repository set on the dialog goes before the root one. Without either, or without a context,
  // nothing opens and the result is a null pointer.
  repository::ApplicationRepository* repository = this->repository ? this->repository : rootRepository();
  if (!repository || !context) return {};
  // The text and the window height are taken now and copied into the builder, which therefore does
  // not depend on this dialog object still existing. A later resize of the window does not change
  // the height of the content.
  const QString json = model.toJsonText();
  const int windowHeight = context->window() ? context->window()->height() : 700;
  DialogInfo info;
  info.width = kWidth;
  info.hasHeader = false;
  info.hasDivider = false;
  info.hasSearch = false;
  info.hasCloseButton = false;
  info.barrierDismissible = true;
  info.builder = [repository, json, windowHeight](QWidget* parent, const std::function<void()>&) -> QWidget* {
    return new MapDialogContent(*repository, json, mapHeight(windowHeight), parent);
  };
  return BaseDialog(info).show(context);
}

}  // namespace app

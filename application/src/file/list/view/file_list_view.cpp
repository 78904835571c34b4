/*
 * Shows a list page in one of five layouts and keeps it in step with its bloc. The constructor
 * makes the parts that do not depend on the kind of page, subscribes and sends the first event;
 * the first state that can be drawn then picks the layout, once. Each later state passes through
 * render, which updates the title bar, the list body, the strips that exist on this kind of page,
 * and the overlays, in that order. Taps go back to the bloc as events, while dialogs, navigation
 * and the web panel are handled here. Pages opened from here answer through one shared callback
 * slot, filled before the push and emptied on return.
 */
#include "app/file/list/view/file_list_view.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/navigation/router.h"
#include "app/common/dialog/common_dialogs.h"
#include "app/common/overlay/toast.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/values/material_colors.h"
#include "app/common/widget/color_circle.h"
#include "app/common/widget/f_action_bar.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_network_image.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/f_tab_view.h"
#include "app/common/widget/text_label.h"
#include "app/file/list/action_bar/file_list_action_bar.h"
#include "app/file/list/dialog/file_sort_dialog.h"
#include "app/file/list/view/file_list_body.h"
#include "common/widget/kit_paint.h"
#include "app/file/match_filter/model/match_filter_open_model.h"
#include "local_database/entities/file.h"
#include "local_database/entities/form_toggle.h"
#include "local_database/entities/user.h"
#include "local_database/util/util.h"
#include "platform/deployment.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/auth_repository.h"
#include "repository/form_repository.h"

namespace app {

Q_LOGGING_CATEGORY(lcFileListView, "folvan.file_list.view")

namespace {

constexpr int kTabBarHeight = 70;
constexpr int kChipsHeight = 50;
constexpr int kButtonsHeight = 50;
// Both the square the picture is scaled into and the label that holds it, so the picture is
// centred by centring the label.
constexpr int kEmptySide = 400;
constexpr int kToTopMargin = 15;
constexpr int kToolsSlideMs = 400;

// The to-top control stands over the cards, so every scroll repaints it, and the translucent
// layers of its shadow are blended span by span (handed to Qt's painting threads), which cost
// as much as a new card. It draws the round button's look once into a picture, again when its
// size, pixel ratio or press and hover state change.
class ToTopControl : public CircleIcon {
 public:
  static constexpr qreal kRadius = 22;
  static constexpr int kIconSize = 25;
  static constexpr qreal kElevation = 1.0;  // the round button's own

  // The base class is given the same colours and icon although paintEvent below draws them itself;
  // the two have to be changed together.
  explicit ToTopControl(QWidget* parent) : CircleIcon(QStringLiteral("chevron-up"), kRadius, parent) {
    setColor(color());
    setIconColor(Qt::white);
    setIconSize(kIconSize);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // A press wins over hover, since the pointer is usually over the button while it is pressed.
    // The three values only need to differ from each other, so that a change of look is noticed
    // below.
    const int hot = isDown() ? 2 : underMouse() ? 1 : 0;
    const qreal ratio = devicePixelRatioF();
    if (picture_.isNull() || picture_.deviceIndependentSize() != QSizeF(size()) || hot != hot_ ||
        picture_.devicePixelRatio() != ratio) {
      // The picture is made in device pixels and then told its ratio, so the painter below works
      // in widget units: a 44 unit button at ratio 1.5 gets a 66 pixel picture and is still drawn
      // 44 wide. The ratio has to be set before the painter opens on the picture.
      picture_ = QPixmap(size() * ratio);
      picture_.setDevicePixelRatio(ratio);
      picture_.fill(Qt::transparent);
      QPainter p(&picture_);
      p.setRenderHint(QPainter::Antialiasing);
      const QRectF card(rect());
      kit::paintCard(p, card, kRadius, color(), kElevation);
      if (hot) {
        p.setPen(Qt::NoPen);
        p.setBrush(kit::highlightOver(color(), hot == 2));
        p.drawRoundedRect(card, kRadius, kRadius);
      }
      FIcons::paint(p, QRectF(card.center().x() - kIconSize / 2.0, card.center().y() - kIconSize / 2.0, kIconSize, kIconSize),
                    QStringLiteral("chevron-up"), Qt::white);
      // Remembered only once the picture is drawn in this look; the next paint compares against
      // it.
      hot_ = hot;
    }
    // In most repaints this copy is the whole cost, as nothing in the condition above has changed.
    QPainter(this).drawPixmap(0, 0, picture_);
  }

 private:
  static QColor color() { return materialColor(MaterialSwatch::blue, 900); }

  QPixmap picture_;
  int hot_ = 0;
};

QString qs(const std::string& text) { return QString::fromStdString(text); }

// "dotsHorizontalCircle" -> "dots-horizontal-circle": the state names icons as the icon set
// does in code, the bundled files carry the set's file names.
QString iconFile(const QString& name) {
  QString out;
  for (const QChar c : name) {
    // A capital gives a dash and its small letter; digits, dashes and small letters pass through,
    // so a name already in file form comes out unchanged.
    if (c.isUpper()) {
      out += QLatin1Char('-');
      out += c.toLower();
    } else {
      out += c;
    }
  }
  return out;
}

// A tab of the property tab bar: the kind's title and, under it, its count over a pill that
// grows when the tab is chosen.
class PropertyTab : public QAbstractButton {
 public:
  PropertyTab(const localdb::PropertyModel& tab, QWidget* parent) : QAbstractButton(parent), tab_(tab) {
    setFixedSize(120, 60);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("fileListTab_%1").arg(tab.code));
    setAccessibleName(qs(tab.title));
    // A new tab starts at its final pill width. Only a change of choice on an existing tab slides,
    // which is why updateTabs keeps the tabs it can.
    pill_ = tab.selected ? 60 : 0;
    grow_ = new QVariantAnimation(this);
    grow_->setDuration(220);
    connect(grow_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      pill_ = v.toDouble();
      update();
    });
  }
  const localdb::PropertyModel& tab() const { return tab_; }
  // Takes over the new title, count and choice, and slides the pill only when the choice changed.
  // Code and title are the same as before when updateTabs calls this, so the name given in the
  // constructor stays right.
  void setTab(const localdb::PropertyModel& tab) {
    const bool was = tab_.selected;
    tab_ = tab;
    if (was != tab.selected) {
      grow_->stop();
      // Starts from the width on screen, not from 0 or 60: a tab unselected halfway through its
      // growth shrinks from, say, 35 instead of jumping to 60 first.
      grow_->setStartValue(pill_);
      grow_->setEndValue(tab.selected ? 60.0 : 0.0);
      grow_->start();
    }
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::white);
    p.setFont(appFont(15));
    p.drawText(QRectF(0, 6, width(), 28), Qt::AlignCenter, qs(tab_.title));
    // The count's box is fixed at 60 wide and the pill grows from its centre. In a 120 wide tab
    // the box spans 30 to 90, and a pill of 30 spans 45 to 75.
    const QRectF box((width() - 60) / 2.0, 36, 60, 17);
    if (pill_ > 0) {
      QPainterPath pill;
      pill.addRoundedRect(QRectF(box.center().x() - pill_ / 2, box.top(), pill_, box.height()), 9, 9);
      p.fillPath(pill, FColors::tabCount);
    }
    p.setPen(tab_.selected ? FColors::primaryTextColor : QColor(Qt::white));
    p.setFont(appFont(13));
    p.drawText(box, Qt::AlignCenter, QString::number(tab_.count));
  }

 private:
  localdb::PropertyModel tab_;
  double pill_ = 0;
  QVariantAnimation* grow_;
};

// A chip of the search results: a removable filter (blue, with a close mark) or a fixed fact.
class FilterChip : public QWidget {
 public:
  // With a `label` the chip shows a coloured dot in place of the words, and `text` is then only
  // its accessible name. `onRemove` is used by removable chips alone; a fixed chip may pass an
  // empty function.
  FilterChip(const QString& text, std::optional<int> label, bool removable, std::function<void()> onRemove,
             QWidget* parent)
      : QWidget(parent), removable_(removable) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 12, 4);
    row->setSpacing(6);
    if (removable) {
      auto* close = new CircleIcon(QStringLiteral("close"), 11, this);
      close->setObjectName(QStringLiteral("chipRemove"));
      close->setColor(Qt::white);
      close->setIconColor(materialColor(MaterialSwatch::blue, 900));
      close->setIconSize(16);
      close->setTapAction(std::move(onRemove));
      row->addWidget(close);
    }
    if (label) {
      auto* dot = new ColorCircle(this);
      dot->setDiameter(22);
      dot->setLabel(*label);
      dot->setColorBuilder([](int n) { return std::optional<QColor>(UtilityLookups::getLabelColor(n)); });
      // The dot only shows the label, so clicks on it go to the chip beneath instead of being
      // taken by the dot.
      dot->setAttribute(Qt::WA_TransparentForMouseEvents);
      row->addWidget(dot);
    } else {
      auto* title = new QLabel(text, this);
      title->setFont(appFont(15));
      QPalette palette = title->palette();
      QColor ink(Qt::white);
      if (!removable) ink.setAlphaF(0.7);
      palette.setColor(QPalette::WindowText, ink);
      title->setPalette(palette);
      row->addWidget(title);
    }
    setAccessibleName(text);
    // Twice the corner radius of 18 used in paintEvent, which makes the ends half circles.
    setFixedHeight(36);
  }
  bool removable() const { return removable_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 18, 18);
    p.fillPath(card, removable_ ? materialColor(MaterialSwatch::blue, 900) : materialColor(MaterialSwatch::blueGrey, 700));
  }

 private:
  bool removable_;
};

// One of the search results' buttons: a coloured block with a white icon and text.
class BlockButton : public QAbstractButton {
 public:
  BlockButton(const QString& text, const QString& icon, QColor color, QWidget* parent)
      : QAbstractButton(parent), icon_(icon), color_(color) {
    setText(text);
    setFixedHeight(kButtonsHeight);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), isDown() ? color_.darker(115) : color_);
    const QFont font = appFont(22);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text());
    // Icon, gap and text are centred as one group. For a 300 wide button and a 100 wide text the
    // group is 138 wide and ends at 219: the icon stands at 191 to 219 and the text at 81 to 181,
    // leaving the gap of 10.
    const double whole = 28 + 10 + textWidth;
    // Right to left: the icon first, at the right.
    const double right = (width() + whole) / 2;
    FIcons::paint(p, QRectF(right - 28, (height() - 28) / 2.0, 28, 28), icon_, Qt::white);
    p.setPen(Qt::white);
    p.setFont(font);
    p.drawText(QRectF(right - whole, 0, textWidth, height()), Qt::AlignCenter, text());
  }

 private:
  QString icon_;
  QColor color_;
};

// The trade selector beside a filtered page's action icon: the trade's name and a chevron in a
// white outline.
class TradeSelector : public QAbstractButton {
 public:
  TradeSelector(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("fileListTradeSelector"));
    setText(text);
    setCursor(Qt::PointingHandCursor);
    // The width is fixed from the text given here, so another trade name needs a new selector;
    // updateActionBar puts that name in its key for this reason.
    const double w = QFontMetricsF(appFont(15)).horizontalAdvance(text);
    // The 44 covers the chevron's 28 at the left, 8 at the right and 8 to spare inside the text's
    // box. A text 60 wide gives a button of 104 and a box of 68 starting at 28. The spare also
    // takes up the fraction lost in int(w).
    setFixedSize(int(w) + 44, 32);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1));
    // Moved in by half a unit, so that the one unit wide pen lies fully inside the widget instead
    // of being cut at its edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    p.setFont(appFont(15));
    // The text right of the chevron, which stands at the left end.
    p.drawText(QRectF(28, 0, width() - 36, height()), Qt::AlignCenter, text());
    FIcons::paint(p, QRectF(6, (height() - 20) / 2.0, 20, 20), QStringLiteral("chevron-down"), Qt::white);
  }
};

// A horizontally scrolling strip without bars, over the page's colour or its own.
QScrollArea* strip(int height, QWidget*& row) {
  // Has no parent yet: the caller must put the area into a layout. The content widget comes back
  // through `row`, and the area owns it once setWidget is called, so nobody else may delete it.
  auto* area = new QScrollArea;
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setFixedHeight(height);
  // Lets the row fill the strip when its contents are narrower, which gives the stretch at the end
  // of the row room to push them to the start.
  area->setWidgetResizable(true);
  row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(8, 0, 8, 0);
  layout->setSpacing(8);
  // Called after the row has its layout, as QScrollArea asks for, because a layout added later
  // would leave the row unseen.
  area->setWidget(row);
  // Has to follow setWidget, which turns the background fill on. With the row and the viewport
  // both unfilled, the colour that updateTabs sets on the area itself shows through.
  row->setAutoFillBackground(false);
  area->viewport()->setAutoFillBackground(false);
  return area;
}

// Takes everything out of the row's layout, the stretch included, and leaves the layout ready for
// new items. The row must already have a layout.
void clearRow(QWidget* row) {
  QLayout* layout = row->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    // Deleted later, because a rebuild may be the outcome of a click on one of these very widgets.
    // Until the event loop gets to it the widget is still a child of the row, though no longer in
    // the layout. Deleting the layout item below does not delete its widget.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
}

QColor barColorOf(const FileListState& state) { return state.actionBarColor.value_or(FColors::colorPrimaryDark); }

}  // namespace

FileListView::FileListView(repository::ApplicationRepository& repository, const QString& query, QWidget* parent)
    : QWidget(parent), repository_(repository), bloc_(makeBloc<FileListBloc>(repository)) {
  setObjectName(QStringLiteral("page_file_list"));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  // The frame is a column of the title bar's holder over the content. The holder keeps its height
  // when updateActionBar changes the bar inside it, so the list below does not move.
  auto* frame = new QWidget;
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  barHolder_ = new QWidget;
  barHolder_->setFixedHeight(FActionBar::height);
  auto* barLayout = new QVBoxLayout(barHolder_);
  barLayout->setContentsMargins(0, 0, 0, 0);
  column->addWidget(barHolder_);
  content_ = new QWidget;
  content_->setObjectName(QStringLiteral("fileListContent"));
  auto* stack = new QVBoxLayout(content_);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  column->addWidget(content_, 1);
  // The empty picture, its words and the to-top button are in no layout; the filter hears of each
  // resize so that they can be placed by hand.
  content_->installEventFilter(this);

  // Made now but hidden and outside the layout: where it goes depends on the kind of page, known
  // only when build runs.
  body_ = new FileListBody(repository_, bloc_.get(), content_);
  body_->hide();

  empty_ = new QLabel(content_);
  empty_->setObjectName(QStringLiteral("fileListEmpty"));
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setAttribute(Qt::WA_TransparentForMouseEvents);
  empty_->hide();
  emptyText_ = emptyListLabel(QString(), content_);
  emptyText_->setObjectName(QStringLiteral("fileListEmptyText"));
  emptyText_->hide();

  auto* toTop = new ToTopControl(content_);
  toTop->setObjectName(QStringLiteral("fileListToTop"));
  toTop->setTapAction([this] { bloc_->add(FileListScrollToTopEvent{}); });
  toTop->hide();
  toTop_ = toTop;

  FScaffold::Options options;
  options.backgroundColor = FColors::tertiaryBackground;
  scaffold_ = new FScaffold(frame, options);
  layout->addWidget(scaffold_);

  // The system's back and the title bar's back arrow ask the same refuseBack, so both end an
  // active mode before the page is left.
  setBackGuard(this, [this] { return refuseBack(); });
  // Subscribed before the first event is added, so that no state the event leads to can be missed.
  bloc_->subscribe(this, [this](const FileListState& state) { render(state); });
  bloc_->add(FileListInitialEvent{query});
}

FileListView::~FileListView() {
  // The page's slot callbacks must not outlive it.
  bloc_->close();
}

// --- states ---

void FileListView::render(const FileListState& state) {
  // A state with a toast is only a message: it is shown and nothing else of that state is drawn.
  // Whatever changed along with it appears with the next state that has no toast.
  if (state.toast) {
    Toast(state.toast->message, state.toast->status).show(this);
    return;
  }
  if (state.status == FileListStatus::close) {
    QPointer<FileListView> self = this;
    // Leaves on the next turn of the event loop, because popping the page can destroy this view
    // while the bloc is still delivering the state to it. The guarded pointer covers a page that
    // went away in between.
    QTimer::singleShot(0, this, [self] {
      if (self) self->leave();
    });
    return;
  }
  // Still opening: build must wait, since it runs once and takes the kind of page from the state
  // it is given.
  if (state.status == FileListStatus::open) return;
  if (!built_) build(state);
  updateActionBar(state);
  scaffold_->setStatusBar(state.pageType == FileListPageType::folvan ? barColorOf(state) : FColors::colorPrimaryDark,
                          std::nullopt);

  // Before the new state goes to the body, so that items created for it get the right ground at
  // once.
  body_->setItemGround(scaffold_->paintedBackground());
  // The body and its items hold the state after this call returns, so they get a copy of their
  // own, not the bloc's reference. One copy serves them all.
  auto shared = std::make_shared<const FileListState>(state);
  if (state.pageType == FileListPageType::match) {
    matchTab_ = state.matchListTag;
    // The four counts are gathered on each state but given to the tabs only when one differs.
    QList<int> counts;
    for (int tab = 0; tab < 4; ++tab) counts << int(state.matchTabFiles(tab).size());
    if (counts != matchCounts_) {
      matchCounts_ = counts;
      matchTabs_->setCounts(counts);
    }
    // After a tap the tab view already stands on the new index, so only a change that came from
    // the state itself moves it.
    if (matchTabs_->selectedIndex() != matchTab_) matchTabs_->setInitialIndex(matchTab_);
    // The tab goes along as the key: another key makes the body treat this as a different list,
    // jump to its top and fade the old one out.
    body_->setState(shared, state.matchTabFiles(matchTab_), matchTab_);
  } else {
    body_->setState(shared);
  }
  // build makes each strip only for the kinds of page that have it, and elsewhere the pointer
  // stays null. These checks are what keeps the updates to the right pages.
  if (tools_) tools_->setState(state);
  if (tabBar_) updateTabs(state);
  if (chips_) updateChips(state);
  if (channelBar_) updateChannelBar(state);

  // Asked of the body and not of the state, as a match page shows only the files of one tab: that
  // tab may be empty while others are not. The body must have its new state by now.
  const bool empty = body_->files().empty();
  const QString picture = empty ? emptyPicturePath(state) : QString();
  // Loading and scaling happen only when the path changes, not on each state. Once the list has
  // files there is no path, the pixmap is null and the label lets its picture go.
  if (picture != emptyShown_) {
    emptyShown_ = picture;
    QPixmap image(picture);
    if (!image.isNull()) {
      image = image.scaled(kEmptySide, kEmptySide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      // The pictures are drawn for a light page: by night they are laid under the page's colour at
      // half strength, so that they do not glare from a dark page.
      if (FColors::nightMode) {
        QPainter p(&image);
        // SourceAtop colours only where the picture already has paint, so its transparent parts
        // stay clear instead of turning into a tinted square.
        p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        QColor veil = FColors::primaryBackground;
        veil.setAlphaF(0.5);
        p.fillRect(image.rect(), veil);
      }
    }
    empty_->setPixmap(image);
  }
  empty_->setAccessibleName(picture);
  empty_->setVisible(empty);
  emptyText_->setText(empty ? emptyText(state) : QString());
  emptyText_->setVisible(empty);
  toTop_->setVisible(state.scrolled);
  // Comes last: the height of the words depends on the text just set, and the button's place on
  // which bars are showing.
  placeOverlays();
}

void FileListView::build(const FileListState& state) {
  // Set before the switch, so even a kind of page without a layout is tried only once; its body
  // then stays hidden.
  built_ = true;
  auto* stack = static_cast<QVBoxLayout*>(content_->layout());
  switch (state.pageType) {
    case FileListPageType::folvan:
      tools_ = new FileListActionBar(*bloc_, repository_, kToolsSlideMs, content_);
      stack->addWidget(tools_);
      // The body alone has a stretch, here and in the cases below, so it takes the height that the
      // fixed strips leave.
      stack->addWidget(body_, 1);
      break;
    case FileListPageType::filtered:
      stack->addWidget(makeTabBar());
      stack->addWidget(body_, 1);
      break;
    case FileListPageType::channel:
      stack->addWidget(makeTabBar());
      stack->addWidget(body_, 1);
      stack->addWidget(makeChannelBar());
      break;
    case FileListPageType::search: {
      auto* area = strip(kChipsHeight, chipRow_);
      area->setObjectName(QStringLiteral("fileListChips"));
      chips_ = area;
      stack->addWidget(chips_);
      stack->addWidget(body_, 1);
      stack->addWidget(makeSearchButtons());
      break;
    }
    case FileListPageType::match: {
      // Taken from the state before the tab view is made, so the view opens on the tab the state
      // names.
      matchTab_ = state.matchListTag;
      matchTabs_ = new FTabView(content_->width(), {QStringLiteral("بررسی نشده"), QStringLiteral("مناسب نیست"), QStringLiteral("بازدید شد"),
                                    QStringLiteral("بیعانه دریافت شد")},
                                matchTab_);
      matchTabs_->setObjectName(QStringLiteral("fileListMatchTabs"));
      matchTabs_->setIcons(QStringList{QStringLiteral("file-question"), QStringLiteral("emoticon-sad"),
                                       QStringLiteral("eye"), QStringLiteral("cash-multiple")});
      matchTabs_->setBackgroundColor(FColors::secondaryBackground);
      matchTabs_->setChangeAction([this](int index) { bloc_->add(FileListMatchTagTabEvent{index}); });
      stack->addWidget(matchTabs_);
      stack->addWidget(body_, 1);
      break;
    }
    default:
      // No list for a page of another kind.
      return;
  }
  body_->show();
  // The strips were added to the content after the button was created and so lie above it until it
  // is raised.
  toTop_->raise();
}

// --- title bar ---

void FileListView::updateActionBar(const FileListState& state) {
  // The trade selector appears only on a filtered page that has an action icon, and not in the
  // mode of several windows.
  const bool selector = state.pageType == FileListPageType::filtered && state.actionIcon && !Statics::multiWindowsMode;
  // Holds all that makes a new bar necessary: icon, colour, kind of page and the selector's text.
  // The title is left out on purpose, since it can change on the existing bar, which then keeps
  // its widgets.
  const QString key = QStringLiteral("%1|%2|%3|%4")
                          .arg(state.actionIcon.value_or(QString()), barColorOf(state).name())
                          .arg(int(state.pageType))
                          .arg(selector ? tradeText(state.tradeType) : QString());
  if (key == barKey_ && actionBar_) {
    actionBar_->setTitle(qs(state.pageTitle));
    return;
  }
  barKey_ = key;
  // Deleted later, as the state may come from a tap on this same bar.
  if (actionBar_) actionBar_->deleteLater();
  tradeSelector_ = nullptr;
  FActionBar::Options options;
  options.title = qs(state.pageTitle);
  options.barColor = barColorOf(state);
  options.foregroundColor = Qt::white;
  options.showPageIcon = state.actionIcon.has_value();
  if (state.actionIcon) options.pageIcon = iconFile(*state.actionIcon);
  options.pageAction = [this] { runAction(); };
  options.backAction = [this] {
    if (refuseBack()) return;
    // Search results came from the filter editor, which goes with them.
    const RouteMatch* below = nullptr;
    // Two pages are asked for only from search results with a page beneath them. leave still
    // checks whether that page is a filter editor, so results opened from elsewhere close alone.
    if (Router* router = Router::of(this); router && bloc_->state().pageType == FileListPageType::search)
      below = router->depth() > 1 ? router->current() : nullptr;
    leave(below ? 2 : 1);
  };
  QWidget* trailing = nullptr;
  if (selector) {
    auto* button = new TradeSelector(tradeText(state.tradeType), nullptr);
    // The selector does the same as the page icon and opens the menu of trades.
    connect(button, &QAbstractButton::clicked, this, [this] { runAction(); });
    tradeSelector_ = button;
    trailing = button;
  }
  actionBar_ = new FActionBar(options, trailing);
  actionBar_->setObjectName(QStringLiteral("fileListActionBar"));
  barHolder_->layout()->addWidget(actionBar_);
}

QString FileListView::tradeText(std::optional<std::int64_t> tradeType) {
  // No trade and -1 both read as the word for all; any other code is looked up by name.
  if (!tradeType || *tradeType == -1) return QStringLiteral("همه");
  return qs(localdb::Util::getTradeName(tradeType));
}

// Builds two lists in step: the entry at position i selects the code trades[i], and each entry's
// own number is that same position. Add entries only through `add`, or the menu would select the
// wrong trade.
FileListView::TradeMenu FileListView::tradeMenu(FileListPageType pageType,
                                                const std::vector<localdb::FormToggle>& tradeToggles) {
  TradeMenu menu;
  const auto add = [&menu](const QString& title, std::int64_t trade) {
    menu.entries.push_back(MenuModel(title, int(menu.entries.size())));
    menu.trades.push_back(trade);
  };
  if (pageType == FileListPageType::channel) {
    const QStringList titles{QStringLiteral("فروش"), QStringLiteral("اجاره"), QStringLiteral("مشارکت"),
                             QStringLiteral("پیش فروش")};
    // A channel offers these four whatever the form holds, with codes from 1: the second title
    // carries code 2. It has neither the entry for all nor archives.
    for (int i = 0; i < titles.size(); ++i) add(titles[i], i + 1);
    return menu;
  }
  // Each entry carries its toggle's own code, so a form stored out of code order still selects
  // the trade the entry names.
  add(QStringLiteral("همه"), -1);
  for (const auto& toggle : tradeToggles) add(qs(toggle.title.value_or(std::string())), toggle.key.value_or(0));
  // The archive of a trade is its code plus 8. With toggles 1 and 2 the codes come out as -1, 1,
  // 2, 9, 10, so picking position 4 selects 10. A toggle without a code counts as 0.
  for (const auto& toggle : tradeToggles)
    add(QStringLiteral("بایگانی ") + qs(toggle.title.value_or(std::string())), toggle.key.value_or(0) + 8);
  return menu;
}

// What the action icon does depends on the kind of page: switch label mode, open the match
// filters, or choose a trade. Search results have no case and do nothing.
void FileListView::runAction() {
  const FileListState& state = bloc_->state();
  switch (state.pageType) {
    case FileListPageType::folvan:
      bloc_->add(FileListLabelModeChangedEvent{!state.isLabelMode});
      return;
    case FileListPageType::match: {
      MatchFilterOpenModel open;
      // The id 0 stands for no match file.
      open.fileId = state.matchFile ? state.matchFile->file()->id : 0;
      open.filters = state.filters;
      QPointer<FileListBloc> bloc = bloc_.get();
      // Set before the page is pushed, so the page finds it there. A false answer asks the bloc
      // for its second form of the event, without filters; a list of filters is passed on; any
      // other answer, true included, is ignored. The pointer is guarded because the slot can
      // outlast this view's bloc.
      pageResultCallback() = [bloc](const QVariant& result) {
        if (!bloc) return;
        if (result.typeId() == QMetaType::Bool && !result.toBool())
          bloc->add(FileListMatchFilterEvent{std::nullopt, true});
        else if (result.canConvert<std::vector<localdb::FilterModel>>())
          bloc->add(FileListMatchFilterEvent{result.value<std::vector<localdb::FilterModel>>(), false});
      };
      // The last argument empties the shared slot on return, so a later page cannot answer into
      // this one's handler.
      Utility::pushPage(this, QStringLiteral("match_filter"), {{QStringLiteral("query"), open.toJsonText()}},
                        [](const QVariant&) { pageResultCallback() = nullptr; });
      return;
    }
    case FileListPageType::filtered:
    case FileListPageType::channel: {
      const TradeMenu menu = tradeMenu(state.pageType, repository::FormRepository(repository_.folvanDatabase()).getTradeTypes());
      MenuDialog dialog;
      dialog.title = QStringLiteral("نوع معامله");
      dialog.icon = QStringLiteral("swap-vertical");
      dialog.items = menu.entries;
      QPointer<FileListBloc> bloc = bloc_.get();
      // The handler keeps its own copy of the codes and a guarded bloc, and checks the index
      // before using it, so it relies on nothing local to this function.
      const std::vector<std::int64_t> trades = menu.trades;
      dialog.onSelected = [bloc, trades](int index) {
        if (bloc && index >= 0 && std::size_t(index) < trades.size())
          bloc->add(FileListTradeTypeChangedEvent{trades[std::size_t(index)]});
      };
      dialog.show(this);
      return;
    }
    default:
      return;
  }
}

// --- back ---

bool FileListView::refuseBack() {
  const FileListState& state = bloc_->state();
  if (state.isSearchMode) bloc_->add(FileListSearchModeChangedEvent{false});
  else if (state.multiSelectMode) bloc_->add(FileListMultiSelectEvent{-1});
  else if (state.status == FileListStatus::pinMode) bloc_->add(FileListPinChangedEvent{false});
  else if (state.status == FileListStatus::binMode) bloc_->add(FileListBinChangedEvent{false});
  else return false;
  return true;
}

// Closes this page, and with `pages` above 1 also the one beneath it if that is a filter editor.
// Without a router there is nothing to close.
void FileListView::leave(int pages) {
  Router* router = Router::of(this);
  if (!router) return;
  // More than two deep, so that at least one page remains after both pops.
  if (pages > 1 && router->depth() > 2) {
    // This page, then the filter editor that opened it.
    const QStringList locations = router->locations();
    // The last location is this page, the one before it is the page beneath. A location that also
    // names file_list is another list, not an editor, and is kept: only this page is popped then.
    const QString below = locations.at(locations.size() - 2);
    if (below.contains(QStringLiteral("filter")) && !below.contains(QStringLiteral("file_list"))) {
      router->pop();
      router->pop();
      return;
    }
  }
  router->pop();
}

// --- empty list ---

QString FileListView::emptyPicturePath(const FileListState& state) {
  const QString placeholders = UtilityLookups::assetsRoot() + QStringLiteral("/image/placeholder/");
  // The modes come first: an empty bin shows the bin's picture even when the state names one of
  // its own. That one comes next, and the general picture is last.
  if (state.status == FileListStatus::binMode) return placeholders + QStringLiteral("bin_empty.webp");
  if (state.status == FileListStatus::pinMode) return placeholders + QStringLiteral("pin_empty.webp");
  if (!state.lottieEmptyAnimation.empty()) return qs(state.lottieEmptyAnimation);
  return placeholders + QStringLiteral("folvan_empty.webp");
}

QString FileListView::emptyText(const FileListState& state) {
  if (state.status == FileListStatus::binMode) return QStringLiteral("سطل آشغال خالی است.");
  if (state.status == FileListStatus::pinMode) return QStringLiteral("فایل سنجاق شده ای ندارید.");
  if (state.pageType == FileListPageType::channel) return QStringLiteral("هنوز فایلی در کانال منتشر نشده است.");
  return QStringLiteral("فایلی برای نمایش وجود ندارد.");
}

bool FileListView::eventFilter(QObject* watched, QEvent* event) {
  // The event is only watched, never taken: the content's layout needs it as well.
  if (watched == content_ && event->type() == QEvent::Resize) placeOverlays();
  return QWidget::eventFilter(watched, event);
}

void FileListView::placeOverlays() {
  const QRect area = content_->rect();
  // build may have made the tabs before the content had its final width; this brings them to it
  // and follows later resizes.
  if (matchTabs_ && matchTabs_->sizeHint().width() != area.width()) matchTabs_->setTabWidth(area.width());
  empty_->setGeometry(QRect(QPoint(0, 0), QSize(kEmptySide, kEmptySide)).translated(area.center() - QPoint(kEmptySide / 2, kEmptySide / 2)));
  // The words just under the picture, inside the list's area.
  const int textHeight = emptyText_->heightForWidth(area.width() - 40);
  // Eight below the picture, but never past the lower edge. In an area 700 high the picture ends
  // at 548 and the words start at 556. In one 400 high it ends at 398, and words 30 high move up
  // to 369, over the picture.
  emptyText_->setGeometry(area.left() + 20, std::min(empty_->geometry().bottom() + 8, area.bottom() - textHeight),
                          area.width() - 40, textHeight);
  const QSize button = toTop_->sizeHint();
  // Measured from the right and bottom edges, whatever the direction. Placed once where it
  // ends: a move on the way would draw what it passes over again, on every new state.
  QRect toTop(QPoint(area.right() - kToTopMargin - button.width() + 1, area.bottom() - kToTopMargin - button.height() + 1),
              button);
  // The button is lifted over a bottom bar by the bar's height, so it stands above the list and
  // not on the bar's buttons. A kind of page has at most one of these two bars.
  if (searchButtons_ && searchButtons_->isVisible()) toTop.translate(0, -searchButtons_->height());
  if (channelBar_ && channelBar_->isVisible()) toTop.translate(0, -channelBar_->height());
  toTop_->setGeometry(toTop);
  // Raised only when something came over them (a raise draws the widget again).
  const QObjectList& stacked = content_->children();
  const bool onTop = stacked.size() >= 3 && stacked.back() == toTop_ && stacked[stacked.size() - 2] == emptyText_ &&
                     stacked[stacked.size() - 3] == empty_;
  if (!onTop) {
    empty_->raise();
    emptyText_->raise();
    toTop_->raise();
  }
}

// --- property tabs ---

QWidget* FileListView::makeTabBar() {
  auto* area = strip(kTabBarHeight, tabRow_);
  area->setObjectName(QStringLiteral("fileListTabBar"));
  tabBar_ = area;
  return area;
}

void FileListView::updateTabs(const FileListState& state) {
  QPalette palette = tabBar_->palette();
  palette.setColor(QPalette::Window, barColorOf(state));
  // The colour is set on the strip's area, whose viewport and row paint no ground of their own, so
  // it follows the title bar's colour on each state.
  tabBar_->setPalette(palette);
  tabBar_->setAutoFillBackground(true);
  QString key;
  // Codes and titles only. Counts and the choice are left out, because they can change on the
  // existing tabs; with them in the key the row would be rebuilt and no pill would slide.
  for (const auto& tab : state.tabs) key += QStringLiteral("%1:%2;").arg(tab.code).arg(qs(tab.title));
  const QList<PropertyTab*> shown = tabRow_->findChildren<PropertyTab*>(Qt::FindDirectChildrenOnly);
  // The number of widgets is checked too, since tabs of an earlier rebuild that still wait for
  // deletion are children as well. In that case the row is built anew instead of being updated by
  // code.
  if (key == tabsKey_ && shown.size() == int(state.tabs.size())) {
    // The same tabs: counts and the chosen one change in place, the pill slides.
    for (std::size_t i = 0; i < state.tabs.size(); ++i)
      for (PropertyTab* tab : shown)
        if (tab->tab().code == state.tabs[i].code) tab->setTab(state.tabs[i]);
    return;
  }
  tabsKey_ = key;
  clearRow(tabRow_);
  auto* row = static_cast<QHBoxLayout*>(tabRow_->layout());
  for (const auto& model : state.tabs) {
    auto* tab = new PropertyTab(model, tabRow_);
    // Reads the model from the tab at the time of the click: setTab may have replaced the one the
    // tab was created with.
    connect(tab, &QAbstractButton::clicked, this, [this, tab] { bloc_->add(FileListTabChangedEvent{tab->tab()}); });
    row->addWidget(tab);
  }
  row->addStretch(1);
}

// --- search results ---

void FileListView::updateChips(const FileListState& state) {
  // The row is rebuilt only when the trade, the property or a filter differs. Even without any of
  // them the key is "0|0", never empty, so the first state always builds the row.
  QString key = QString::number(state.tradeType.value_or(0)) + QLatin1Char('|') +
                QString::number(state.propertyType.value_or(0));
  for (const auto& filter : state.filters)
    key += QLatin1Char('|') + qs(filter.toJson().dump());
  if (key == chipsKey_) return;
  chipsKey_ = key;
  clearRow(chipRow_);
  auto* row = static_cast<QHBoxLayout*>(chipRow_->layout());
  // A fact of the search that cannot be taken away: no close mark and no action.
  const auto fixed = [&](const QString& text) { row->addWidget(new FilterChip(text, std::nullopt, false, {}, chipRow_)); };
  fixed(qs(localdb::Util::getTradeName(state.tradeType)));
  const std::int64_t property = state.propertyType.value_or(0);
  // Only codes from 50 to 68 are looked up; with any other, 0 for none included, the chip has no
  // words but keeps its place as the second one.
  fixed(property >= 50 && property <= 68 ? qs(localdb::Util::getPropertyName(property)) : QString());
  for (std::size_t i = 0; i < state.filters.size(); ++i) {
    const localdb::FilterModel& filter = state.filters[i];
    std::optional<int> label;
    // A label filter is shown as its coloured dot. A value that is not a number falls back to 0.
    if (filter.key() == "label") {
      bool ok = false;
      const int n = qs(filter.value().value1().value_or(std::string())).toInt(&ok);
      label = ok ? n : 0;
    }
    // The chip removes by position in the state's filters. This holds because any change of the
    // filters changes the key and rebuilds the row with new positions.
    const int index = int(i);
    QPointer<FileListBloc> bloc = bloc_.get();
    // A filter can be removed only when isDefault holds no value at all; it is the presence of a
    // value that counts here, not which one.
    auto* chip = new FilterChip(qs(filter.title().value_or(std::string())), label, !filter.isDefault().has_value(),
                                [bloc, index] {
                                  if (bloc) bloc->add(FileListRemoveFilterEvent{index});
                                },
                                chipRow_);
    // Counted from 2, after the two fixed chips: the first filter is fileListChip_2.
    chip->setObjectName(QStringLiteral("fileListChip_%1").arg(i + 2));
    row->addWidget(chip);
  }
  row->addStretch(1);
}

QWidget* FileListView::makeSearchButtons() {
  searchButtons_ = new QWidget;
  searchButtons_->setObjectName(QStringLiteral("fileListSearchButtons"));
  auto* row = new QHBoxLayout(searchButtons_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  const auto add = [&](const char* name, const QString& text, const QString& icon, MaterialSwatch swatch,
                       std::function<void()> action) {
    // Dark enough for the white text on it.
    auto* button = new BlockButton(text, icon, materialColor(swatch, 800), searchButtons_);
    button->setObjectName(QLatin1String(name));
    connect(button, &QAbstractButton::clicked, this, std::move(action));
    // Equal stretch gives the four buttons the same width, whatever the length of their texts.
    row->addWidget(button, 1);
  };
  add("fileListRemoveFilters", QStringLiteral("لغو فیلترها"), QStringLiteral("close"), MaterialSwatch::red,
      [this] { bloc_->add(FileListRemoveFiltersEvent{}); });
  add("fileListChangeFilters", QStringLiteral("تغییر فیلترها"), QStringLiteral("filter"), MaterialSwatch::blue,
      [this] { changeFilters(); });
  add("fileListSort", QStringLiteral("مرتب سازی"), QStringLiteral("sort"), MaterialSwatch::deepPurple,
      [this] { selectSort(); });
  add("fileListChangeView", QStringLiteral("تغییر حالت نمایش"), QStringLiteral("format-list-bulleted"),
      MaterialSwatch::teal, [this] { bloc_->add(FileListChangeViewEvent{}); });
  return searchButtons_;
}

void FileListView::selectSort() {
  const FileListState& state = bloc_->state();
  QPointer<FileListBloc> bloc = bloc_.get();
  // The dialog gets 0 for a missing trade or property and also for -1, so it has a single value
  // for no choice.
  FileSortDialog dialog(state.orderType, state.orderField, state.tradeType && *state.tradeType > 0 ? *state.tradeType : 0,
                        state.propertyType && *state.propertyType > 0 ? *state.propertyType : 0,
                        [bloc](const std::string& field, const std::string& type) {
                          if (bloc) bloc->add(FileListSortChangedEvent{field, type});
                        });
  dialog.show(this);
}

void FileListView::changeFilters() {
  // The filter editor left its callback in the slot before it opened these results.
  if (auto& slot = pageResultCallback())
    slot(QVariant::fromValue(bloc_->state().filters));
  // One page only, unlike the title bar's back: the editor beneath has just been given the current
  // filters and is where the user goes on. The slot is called first, while this page and its bloc
  // are certain to exist.
  leave();
}

// --- channel ---

QWidget* FileListView::makeChannelBar() {
  channelBar_ = new QWidget;
  channelBar_->setObjectName(QStringLiteral("fileListChannelBar"));
  channelBar_->setAutoFillBackground(true);
  QPalette palette = channelBar_->palette();
  palette.setColor(QPalette::Window, FColors::colorPrimaryDark);
  channelBar_->setPalette(palette);
  channelBar_->setFixedHeight(60);
  auto* row = new QHBoxLayout(channelBar_);
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(10);
  FNetworkImage::Options picture;
  picture.width = 40;
  picture.height = 40;
  picture.fit = ImageFit::cover;
  picture.shape = ImageShape::circle;
  picture.border = ImageBorder{Qt::white, 1};
  picture.placeholderIcon = QStringLiteral("account-circle");
  picture.iconColor = Qt::white;
  picture.iconSize = 40;
  auto* image = new FNetworkImage(picture, channelBar_);
  // showChannel and updateChannelBar find the bar's parts by these object names, so a name changed
  // here must be changed there too, or the part silently stops updating.
  image->setObjectName(QStringLiteral("fileListChannelImage"));
  image->setFixedSize(40, 40);
  row->addWidget(image);
  auto* title = new QLabel(channelBar_);
  title->setObjectName(QStringLiteral("fileListChannelTitle"));
  title->setFont(appFont(17));
  QPalette ink = title->palette();
  ink.setColor(QPalette::WindowText, Qt::white);
  title->setPalette(ink);
  row->addWidget(title, 1);
  const auto button = [&](const char* name, const QString& icon, std::function<void()> action) {
    auto* b = new CircleIcon(icon, 18, channelBar_);
    b->setObjectName(QLatin1String(name));
    b->setColor(Qt::transparent);
    b->setElevation(0);
    b->setIconColor(Qt::white);
    b->setIconSize(25);
    b->setTapAction(std::move(action));
    row->addWidget(b);
    return b;
  };
  // The click does not wait for the sign-in address: the task is let go and runs on after the
  // handler returns.
  button("fileListChannelWeb", QStringLiteral("cog"), [this] { openWebPanel().detach(); });
  button("fileListChannelEdit", QStringLiteral("pencil"), [this] { openChannelSettings(); });
  // Needs the image and title above to exist already, since it looks them up as children of the
  // bar.
  showChannel();
  return channelBar_;
}

void FileListView::showChannel() {
  if (!channelBar_) return;
  const auto& channel = repository_.channelModel();
  if (!channel) return;  // none cached: what the bar shows stands until the page is opened again
  if (auto* image = channelBar_->findChild<FNetworkImage*>(QStringLiteral("fileListChannelImage")))
    image->setUrl(qs(channel->image));
  if (auto* title = channelBar_->findChild<QLabel*>(QStringLiteral("fileListChannelTitle")))
    title->setText(qs(channel->title));
}

void FileListView::updateChannelBar(const FileListState& state) {
  // Without a user in the state nobody counts as a manager, and both buttons are hidden.
  const bool manager = state.user && state.user->isManagerLevel();
  for (const char* name : {"fileListChannelWeb", "fileListChannelEdit"})
    if (auto* b = channelBar_->findChild<QWidget*>(QLatin1String(name))) b->setVisible(manager);
}

bool FileListView::webPanelAllowed(const QUrl& address, const platform::Deployment& deployment) {
  if (!address.isValid() || address.host().isEmpty()) return false;
  // The address carries a sign-in: it goes only to an origin of the deployment itself, scheme and
  // port included, so an https deployment never hands it to plain http or to another service
  // listening on the same host.
  const auto portOf = [](const QUrl& url) {
    return url.port(url.scheme() == QLatin1String("https") ? 443 : url.scheme() == QLatin1String("http") ? 80 : -1);
  };
  const auto sameOrigin = [&](const QUrl& origin) {
    return origin.isValid() && !origin.host().isEmpty() && address.scheme() == origin.scheme() &&
           address.host().compare(origin.host(), Qt::CaseInsensitive) == 0 && portOf(address) == portOf(origin) &&
           portOf(address) != -1;
  };
  // The configured site counts only if its host is the deployment's site host or no site host is
  // set. Otherwise the origin is built from the site host, always with https and its usual port.
  QUrl site = deployment.publicSite;
  if (site.host().compare(deployment.siteHost, Qt::CaseInsensitive) != 0 && !deployment.siteHost.isEmpty())
    site = QUrl(QStringLiteral("https://") + deployment.siteHost + QLatin1Char('/'));
  return sameOrigin(deployment.server) || sameOrigin(site);
}

OwnedTask<> FileListView::openWebPanel() {
  const std::optional<localdb::User> user = repository_.accountRepository().getCurrentUser();
  // With nobody signed in there are no tokens to send, and the tap does nothing.
  if (!user) co_return;
  auto asked = repository_.authRepository().loginToWeb(user->accessToken.value_or(std::string()),
                                                       user->refreshToken.value_or(std::string()));
  // The page may be closed during this wait. The code after it works only with the address and
  // reads no member of the view; keep it so.
  const std::optional<std::string> address = co_await std::move(asked);
  if (!address) co_return;
  const QUrl url(qs(*address));
  // The address carries a sign-in: it is opened only on our own hosts and never written down.
  if (!webPanelAllowed(url, platform::Deployment::current())) {
    qCWarning(lcFileListView) << "web panel address refused: not the server's or the site's origin";
    co_return;
  }
  Utility::openLink(url.toString());
}

void FileListView::openChannelSettings() {
  QPointer<FileListView> self = this;
  // A true answer from the pages opened next closes this page as well; other answers leave it
  // open. The guard matters because the slot does not belong to this view.
  pageResultCallback() = [self](const QVariant& result) {
    if (self && result.typeId() == QMetaType::Bool && result.toBool()) self->leave();
  };
  // Back from the channel's own page: its edit, accepted by the server, shows on this bar at once.
  Utility::pushPage(this, QStringLiteral("channel"), {}, [self](const QVariant&) {
    pageResultCallback() = nullptr;
    if (self) self->showChannel();
  });
}

}  // namespace app

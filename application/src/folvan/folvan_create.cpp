/*
 * Builds the page on which a new binder is put together: a preview above, the list of its filters
 * with buttons below, and a colour list that covers both while a colour is chosen. The page holds
 * little state of its own. Taps, menus and dialogs add events to the bloc, and render() brings the
 * widgets in line with each state that comes back. A new filter goes from selectFilter() through
 * chooseFilter() to a picker or dialog, whose callback adds the filter event. Callbacks hold
 * guarded pointers, so an answer that comes after the page or bloc has gone is dropped.
 */
#include "app/folvan/folvan_create.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <any>
#include <memory>

#include "app/app/app.h"
#include "app/navigation/router.h"
#include "app/common/dialog/common_dialogs.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/material_colors.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_scaffold.h"
#include "app/folvan/folvan_color_list.h"
#include "app/folvan/folvan_filter_dialog.h"
#include "app/folvan/folvan_select.h"
#include "app/folvan/folvan_wall.h"
#include "calendar/date_util.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/district_repository.h"
#include "repository/form_repository.h"
#include "repository/hashtag_repository.h"

namespace app {

// When false, fadeIn() returns at once and widgets appear at full opacity.
bool FolvanCreate::animate = true;
const QColor FolvanCreate::kRed = QColor(0xF4, 0x43, 0x36);
const QColor FolvanCreate::kGreen = QColor(0x17, 0xA8, 0x1A);

namespace {

// A missing value becomes an empty string, which the preview takes as nothing to show.
QString text(const std::optional<std::string>& value) { return QString::fromStdString(value.value_or(std::string())); }

// The id has the form kind#number, such as card#-5, and is what chooseFilter() later takes apart.
MenuModel entry(const QString& title, const QString& id) { return MenuModel(title, std::nullopt, id); }

// Makes the filter for a record picked from a menu: its server id is the value and its title the
// text shown. Either one becomes an empty string if missing.
localdb::FilterModel pickedFilter(const char* key, const std::optional<std::string>& serverId,
                                  const std::optional<std::string>& title) {
  return localdb::FilterModel(key, localdb::FilterValueModel(serverId.value_or(std::string())),
                              title.value_or(std::string()), false, true);
}

// One filter of the list: its title on a rounded field, and unless it is the trade or the
// property filter a red button that removes it.
class FilterRow : public QWidget {
 public:
  FilterRow(const localdb::FilterModel& filter, std::function<void()> onTap, std::function<void()> onRemove,
            QWidget* parent)
      : QWidget(parent), title_(text(filter.title())), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("folvanCreateFilterRow"));
    setAccessibleName(title_);
    setFixedHeight(70);
    setCursor(Qt::PointingHandCursor);
    // A filter that does not say whether it is a default one counts as removable. For a default
    // filter remove_ stays null, which resizeEvent() checks.
    if (!filter.isDefault().value_or(false)) {
      remove_ = new CircleIcon(QStringLiteral("close"), 18, this);
      remove_->setObjectName(QStringLiteral("folvanCreateFilterRemove"));
      remove_->setColor(FolvanCreate::kRed);
      remove_->setIconColor(Qt::white);
      remove_->setIconSize(18);
      remove_->setTapAction(std::move(onRemove));
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A row 70 high leaves a field 50 high, so the corner radius of 25 makes its ends fully round.
    const QRectF field = QRectF(rect()).adjusted(10, 10, -10, -10);
    p.setPen(Qt::NoPen);
    // At night the input colour is the page's own: the darker card colour keeps the field seen.
    p.setBrush(FColors::nightMode ? FColors::cardBg : FColors::secondaryInputBg);
    p.drawRoundedRect(field, 25, 25);
    p.setPen(FColors::secondaryTextColor);
    p.setFont(appFont(16));
    // Keeps the title clear of the remove button, which ends at x = 53 while the label starts at
    // 10 + 50 = 60. The right side gives up the same width so that the title stays centred.
    const QRectF label = field.adjusted(50, 0, -50, 0);
    p.drawText(label, Qt::AlignCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(title_, Qt::ElideRight, int(label.width())));
  }
  void resizeEvent(QResizeEvent*) override {
    // At the row's end: the left edge, right to left.
    if (remove_) remove_->setGeometry(17, (height() - 36) / 2, 36, 36);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A release outside the row does not count, so a press can be called off by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
  }

 private:
  QString title_;
  std::function<void()> onTap_;
  CircleIcon* remove_ = nullptr;
};

}  // namespace

// The binder as it will stand on the shelf, over the back wall; only its upper part shows.
class FolvanCreate::Preview : public QWidget {
 public:
  explicit Preview(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("folvanCreatePreview")); }

  // Copies out of the state what painting needs. Filter 0 gives the trade text and filter 1 the
  // property text, and neither is taken before there are two filters; the summed-up title needs a
  // third.
  void setState(const FolvanCreateState& state) {
    color_ = state.color;
    name_ = state.name;
    trade_ = state.filters.size() >= 2 ? text(state.filters[0].title()) : QString();
    property_ = state.propertyAdded && state.filters.size() >= 2 ? text(state.filters[1].title()) : QString();
    extra_ = state.filters.size() >= 3 ? state.getFiltersTitle() : QString();
    update();
  }
  QStringList texts() const {
    // A given name replaces the three filter texts, just as it does in paintEvent().
    if (name_) return {*name_};
    QStringList out;
    for (const QString& t : {trade_, property_, extra_})
      if (!t.isEmpty()) out << t;
    return out;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap back = assetPicture(Utility::getImage(QStringLiteral("shelves_back/img_back01")));
    if (!back.isNull()) {
      p.drawTiledPixmap(rect(), back);
    } else {
      p.fillRect(rect(), FColors::secondaryBackground);
    }
    const int m = sideMargin(width());
    // The box starts 50 below the top and runs 300 past the bottom edge, which cuts it off: a
    // preview 300 high gets a box 550 high, from 50 to 600.
    const QRectF box(m, 50, width() - 2 * m, height() - 50 + 300);
    // Until a colour is chosen the code is 0, and the binder is drawn in colour 1.
    const QPixmap binder = assetPicture(Utility::getFolvanDrawable(color_ > 0 ? color_ : 1));
    // Stays the whole box when there is no picture, so that the texts below still have a width to
    // work with.
    QRectF shown = box;
    if (!binder.isNull()) {
      QSizeF fitted = QSizeF(binder.size());
      fitted.scale(box.size(), Qt::KeepAspectRatio);
      shown = QRectF(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2, fitted.width(),
                     fitted.height());
      p.drawPixmap(shown, binder, binder.rect());
    }
    // The texts centred over the binder; the space above and below shares out as 2 to 6 (2 to 5
    // around a name).
    const QFont big = appFont(26);
    const QFont nameFont = appFont(24);
    const double bigLine = QFontMetricsF(big).height();
    // Used for the last line only, which is held to 270 even on a wide binder.
    const double width = std::min(270.0, shown.width());
    auto line = [&](double y, const QString& value, const QFont& font, const QColor& color, double w) {
      p.setFont(font);
      p.setPen(color);
      const QRectF r(box.center().x() - w / 2, y, w, QFontMetricsF(font).height());
      p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine,
                 QFontMetricsF(font).elidedText(value, Qt::ElideRight, r.width()));
    };
    if (name_) {
      const double h = QFontMetricsF(nameFont).height();
      // Two sevenths of the free height go above the name: in a box 550 high with a line of 32,
      // that is 518 * 2 / 7 = 148 below the box's top.
      const double y = box.top() + (box.height() - h) * 2 / 7;
      line(y, *name_, nameFont, FColors::primaryTextColor, shown.width() * 0.8);
      return;
    }
    // The height of the whole block of texts. The gaps of 15 and 20 count even when a text is
    // missing: with trade and property at 40 a line it is 35 + 80 = 115, and a box 550 high then
    // leaves 435 * 2 / 8 = 108.75 above the block.
    double fixed = 15 + 20 + (trade_.isEmpty() ? 0 : bigLine) + (property_.isEmpty() ? 0 : bigLine) +
                   (extra_.isEmpty() ? 0 : 35);
    double y = box.top() + (box.height() - fixed) * 2 / 8;
    if (!trade_.isEmpty()) {
      // The dark primary colour by day; at night that colour is the label's own, so the card
      // title colour (the same by day) stands in.
      line(y, trade_, big, FColors::cardTitle, shown.width() * 0.8);
      y += bigLine;
    }
    y += 15;
    if (!property_.isEmpty()) {
      line(y, property_, big, FColors::secondaryTextColor, shown.width() * 0.8);
      y += bigLine;
    }
    y += 20;
    // The last text has a slot 35 high. A line taller than that makes the offset negative, so it
    // spills over equally above and below.
    if (!extra_.isEmpty()) line(y + (35 - bigLine) / 2, extra_, big, FColors::secondaryTextColor, width);
  }

 private:
  int color_ = 0;
  std::optional<QString> name_;
  QString trade_;
  QString property_;
  QString extra_;
};

// Builds the widgets first and touches the bloc last, because render() uses the form, preview and
// list as soon as a state arrives.
FolvanCreate::FolvanCreate(repository::ApplicationRepository& repository, const QString& shelvesId, QWidget* parent)
    : QWidget(parent), bloc_(makeBloc<FolvanCreateBloc>(repository)) {
  setObjectName(QStringLiteral("page_folvan_create"));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  content_ = new QWidget;
  // Lets eventFilter() see the content's own resize events, from which the parts are placed.
  content_->installEventFilter(this);
  ScaffoldBody::Options body;
  body.title = QStringLiteral("ایجاد فولوان جدید");
  body.pageIcon = QStringLiteral("palette");
  body.backAction = [this] { back(); };
  frame_ = new ScaffoldBody(body, content_);
  FScaffold::Options options;
  options.backgroundColor = FColors::primaryBackground;
  layout->addWidget(new FScaffold(frame_, options));

  form_ = new QWidget(content_);
  form_->setObjectName(QStringLiteral("folvanCreateForm"));
  preview_ = new Preview(form_);
  // Both round buttons are children of the preview, so place() gives their positions in the
  // preview's coordinates.
  palette_ = new CircleIcon(QStringLiteral("palette"), 20, preview_);
  palette_->setObjectName(QStringLiteral("folvanCreatePalette"));
  pencil_ = new CircleIcon(QStringLiteral("pencil"), 20, preview_);
  pencil_->setObjectName(QStringLiteral("folvanCreateRename"));
  for (CircleIcon* button : {palette_, pencil_}) {
    button->setColor(FColors::primaryBackground);
    button->setIconColor(kRed);
    button->setElevation(2);
  }
  palette_->setIconSize(30);
  pencil_->setIconSize(25);
  palette_->setTapAction([this] { bloc_->add(FolvanCreateColorEvent{}); });
  pencil_->setTapAction([this] { rename(); });
  list_ = new QScrollArea(form_);
  list_->setObjectName(QStringLiteral("folvanCreateList"));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The wheel scrolls it; a bar would narrow the 700-wide content.
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setWidgetResizable(true);
  list_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  // Hidden until render() gets a state that calls for the form; that change from hidden to shown
  // is also what starts the fade.
  form_->hide();

  // Applies the same rule as back(). With the colour list open and a colour already chosen, the
  // step back picks that colour again and the page stays; otherwise it returns false.
  setBackGuard(this, [this] {
    const FolvanCreateState& state = bloc_->state();
    if (state.status == FolvanCreateStatus::colorSelect && state.color > 0) {
      bloc_->add(FolvanCreateColorChooseEvent{state.color});
      return true;
    }
    return false;
  });
  // Subscribed before the initial event is added, so that the states this event leads to reach
  // render().
  bloc_->subscribe(this, [this](const FolvanCreateState& state) { render(state); });
  bloc_->add(FolvanCreateInitialEvent{shelvesId});
}

FolvanCreate::~FolvanCreate() = default;

QStringList FolvanCreate::previewTexts() const { return preview_->texts(); }

QWidget* FolvanCreate::preview() const { return preview_; }

// Decides which rows stand below the preview: the filters first, then the buttons. With the
// property chosen, 2 filters are followed by the select button only, 3 to 6 by select and submit,
// and 7 by submit alone. So submitting needs at least one filter beyond trade and property, and no
// eighth can be added.
QList<FolvanCreate::Row> FolvanCreate::rowsFor(int n, bool propertyAdded) {
  int count = n;
  if (propertyAdded && n < 3) count = n + 1;
  else if (propertyAdded && n < 7) count = n + 2;
  else if (n == 7) count = 8;
  QList<Row> rows;
  for (int i = 0; i < count; ++i) {
    if (i < n) rows << Row::filter;
    else if (i == n && propertyAdded && n < 7) rows << Row::selectFilter;
    else rows << Row::submit;
  }
  return rows;
}

void FolvanCreate::fadeIn(QWidget* widget) {
  if (!animate) return;
  // The widget owns the effect, and the animation is its child too, so a widget deleted in the
  // middle of a fade takes both with it.
  auto* effect = new QGraphicsOpacityEffect(widget);
  effect->setOpacity(0);
  widget->setGraphicsEffect(effect);
  auto* fade = new QPropertyAnimation(effect, "opacity", widget);
  fade->setDuration(kSwitchMs);
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  // The effect goes once the fade is over: it would only slow the drawing down.
  connect(fade, &QPropertyAnimation::finished, widget, [widget] { widget->setGraphicsEffect(nullptr); });
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void FolvanCreate::back() {
  const FolvanCreateState& state = bloc_->state();
  // Picking the current colour again is how the colour list is closed without a change. Before the
  // first choice there is no colour to return to, so the page itself is left.
  if (state.status == FolvanCreateStatus::colorSelect && state.color > 0) {
    bloc_->add(FolvanCreateColorChooseEvent{state.color});
    return;
  }
  if (Router* router = Router::of(this)) router->pop();
}

// Handles the states in a fixed order: closing first, then the opening state, for which nothing is
// drawn, then the colour list, and the form for what remains.
void FolvanCreate::render(const FolvanCreateState& state) {
  if (state.status == FolvanCreateStatus::close) {
    // The flag makes the page leave only once, even if the closing state is delivered again.
    if (!left_) {
      left_ = true;
      FolvanSelect::leavePage(this);
    }
    return;
  }
  if (state.status == FolvanCreateStatus::open) return;
  if (state.status == FolvanCreateStatus::colorSelect) {
    // Built only when it is not there yet, so a repeated state neither replaces the list nor
    // restarts its fade.
    if (!colors_) {
      colors_ = new FolvanColorList([this](int code) { bloc_->add(FolvanCreateColorChooseEvent{code}); }, content_);
      colors_->setObjectName(QStringLiteral("folvanCreateColors"));
      colors_->setGeometry(content_->rect());
      colors_->show();
      fadeIn(colors_);
    }
    form_->hide();
    return;
  }
  if (colors_) {
    // Deletion waits for the event loop, since this state may stem from a click whose handler in
    // the list is still running. Clearing the pointer at once keeps place() off the old list and
    // lets the next colour choice build a new one.
    colors_->deleteLater();
    colors_ = nullptr;
  }
  // isHidden() is true only for a widget hidden itself, not for one whose page is not on screen
  // yet. Later states find the form shown and do not fade it again.
  if (form_->isHidden()) {
    form_->show();
    fadeIn(form_);
  }
  renderForm(state);
  // Comes last because renderForm() has just replaced the rows, and they need margins that match
  // the content's width.
  place();
}

// Hands the state to the preview and builds the rows anew for each state instead of changing the
// old ones, so rows and filters cannot drift apart.
void FolvanCreate::renderForm(const FolvanCreateState& state) {
  preview_->setState(state);
  auto* rows = new QWidget;
  rows->setObjectName(QStringLiteral("folvanCreateRows"));
  auto* column = new QVBoxLayout(rows);
  const int m = sideMargin(width());
  column->setContentsMargins(m, 10, m, 10);
  column->setSpacing(0);
  const QList<Row> kinds = rowsFor(int(state.filters.size()), state.propertyAdded);
  for (int i = 0; i < kinds.size(); ++i) {
    if (kinds[i] == Row::filter) {
      // rowsFor() lists the filters first, so a filter row's index is also its index in the state.
      // The copy lets the remove action work after the state has changed.
      const localdb::FilterModel filter = state.filters[std::size_t(i)];
      column->addWidget(new FilterRow(
          filter, [this, i] { openFilter(i); },
          [this, filter] { bloc_->add(FolvanCreateFilterRemoveEvent{filter}); }, rows));
      continue;
    }
    const bool select = kinds[i] == Row::selectFilter;
    auto* button = new FButton(select ? QStringLiteral("انتخاب فیلتر") : QStringLiteral("ثبت"), rows);
    button->setObjectName(select ? QStringLiteral("folvanCreateSelectFilter") : QStringLiteral("folvanCreateSubmit"));
    // As wide as the filter fields above it, 5 apart.
    button->setBoxSize(0, 65);
    button->setMargin(QMargins(10, 5, 10, 5));
    button->setCornerRadius(25);
    if (select) {
      // Green 800 under the white text: the accent green reads at 3.2:1 only.
      button->setBackgroundColor(materialColor(MaterialSwatch::green, 800));
      button->setTextColor(Qt::white);
      button->setTapAction([this] { selectFilter(); });
    } else {
      // Off while the binder is being created, so that it is not sent twice; submit() makes the
      // same check.
      button->setEnabled(!state.creating);
      button->setTapAction([this] { submit(); });
    }
    column->addWidget(button);
  }
  column->addStretch(1);
  // The old rows are taken out first because setWidget() would delete them on the spot, possibly
  // while a tap on one of their buttons is still being handled. Once taken they belong to this
  // page, which has to delete them.
  QWidget* old = list_->takeWidget();
  list_->setWidget(rows);
  if (old) old->deleteLater();
  rows_ = rows;
}

void FolvanCreate::place() {
  const QRect area = content_->rect();
  if (colors_) colors_->setGeometry(area);
  form_->setGeometry(area);
  // The preview gets three sevenths of the height: of 700 it takes 300 and the list 400.
  const int upper = area.height() * 3 / 7;
  preview_->setGeometry(0, 0, area.width(), upper);
  list_->setGeometry(0, upper, area.width(), area.height() - upper);
  const int m = sideMargin(area.width());
  // The palette sits at the left margin and the pencil at the right one, both ending 10 above the
  // preview's lower edge. Positions set this way are not mirrored by the right-to-left layout.
  palette_->setGeometry(m, upper - 10 - 40, 40, 40);
  pencil_->setGeometry(area.width() - m - 40, upper - 10 - 40, 40, 40);
  if (rows_) {
    // The rows may have been built at another width, so their side margins are set again here.
    if (auto* column = qobject_cast<QVBoxLayout*>(rows_->layout())) column->setContentsMargins(m, 10, m, 10);
  }
}

bool FolvanCreate::eventFilter(QObject* watched, QEvent* event) {
  // The frame lays its body out after this page's own resize: the parts follow the body.
  if (watched == content_ && event->type() == QEvent::Resize) place();
  // The event is passed on, so watching the content does not take its resize away from it.
  return QWidget::eventFilter(watched, event);
}

// ---- menus and dialogs ----

void FolvanCreate::pickRecord(const QString& title, QList<MenuModel> items, std::function<void(int)> chosen) {
  // The callback gets an index into the items, so each caller keeps a copy of the records behind
  // its titles and checks the range.
  MenuDialog menu;
  menu.title = title;
  menu.items = std::move(items);
  menu.onSelected = std::move(chosen);
  menu.show(this);
}

// Offers another choice for a filter already in the list. Only the trade and property rows open a
// menu; a tap on a row with another key does nothing.
void FolvanCreate::openFilter(int index) {
  const auto& filters = bloc_->state().filters;
  if (index < 0 || index >= int(filters.size())) return;
  const std::string& key = filters[std::size_t(index)].key();
  repository::FormRepository forms(bloc_->repository().folvanDatabase());
  // Becomes null when the bloc is destroyed, so a choice made later is dropped.
  QPointer<FolvanCreateBloc> bloc = bloc_.get();
  if (key == "trade") {
    const std::vector<localdb::FormToggle> trades = forms.getTradeTypes();
    QList<MenuModel> items;
    for (const auto& t : trades) items << MenuModel(text(t.title));
    // The records are captured by value, so the index still fits the titles that were shown,
    // whatever happens to the state in the meantime.
    pickRecord(QStringLiteral("نوع معامله"), items, [bloc, trades](int i) {
      if (!bloc || i < 0 || i >= int(trades.size())) return;
      bloc->add(FolvanCreateTradeEvent{int(trades[std::size_t(i)].key.value_or(0)), text(trades[std::size_t(i)].title)});
    });
  } else if (key == "property") {
    // The property choices depend on the trade picked in filter 0: code 3 searches with -1, code 5
    // with -2. They are the toggles of the first card found, and without a card no menu opens.
    const int trade = FolvanCreateBloc::codeOf(filters, 0);
    const auto cards = forms.findCards(trade, trade <= 4 ? -1 : -2);
    if (cards.empty()) return;
    std::vector<localdb::FormToggle> options(cards.front().toggles.begin(), cards.front().toggles.end());
    QList<MenuModel> items;
    for (const auto& t : options) items << MenuModel(text(t.title));
    pickRecord(QStringLiteral("نوع ملک"), items, [bloc, options](int i) {
      if (!bloc || i < 0 || i >= int(options.size())) return;
      bloc->add(
          FolvanCreatePropertyEvent{int(options[std::size_t(i)].key.value_or(0)), text(options[std::size_t(i)].title)});
    });
  }
}

// Collects the filters that fit a trade and a property. Ids with a negative card number stand for
// the fixed choices handled one by one in chooseFilter(), input#id for an input of the first card,
// and card#id for a further card. If no card matches, the menu is empty and selectFilter() does
// not open it.
QList<MenuModel> FolvanCreate::filterMenu(repository::ApplicationRepository& repository, int trade, int property) {
  const auto cards = repository::FormRepository(repository.folvanDatabase()).findCards(trade, property);
  if (cards.empty()) return {};
  QList<MenuModel> items;
  items << entry(QStringLiteral("تاریخ"), QStringLiteral("card#-5"));
  for (const localdb::FormInput& input : cards.front().inputs) {
    if (!input.filter) continue;
    const QString title = QString::fromStdString(input.getTitle(trade));
    // District and city are picked from a list of records, so they get the ids of those pickers
    // instead of an input id, which would open the dialog for a lower and an upper bound.
    if (input.parentKey == "district") {
      items << entry(title, QStringLiteral("card#-1"));
    } else if (input.key == "city") {
      items << entry(title, QStringLiteral("card#-2"));
    } else {
      items << entry(title, QStringLiteral("input#%1").arg(input.id));
    }
  }
  // Trade codes above 4 get the city and district entries here, independent of the card's inputs.
  if (trade > 4) {
    items << entry(QStringLiteral("شهر"), QStringLiteral("card#-2"));
    items << entry(QStringLiteral("محله"), QStringLiteral("card#-1"));
  }
  // Starts at 1 because the first card has already been listed input by input.
  for (std::size_t i = 1; i < cards.size(); ++i)
    items << entry(text(cards[i].title), QStringLiteral("card#%1").arg(cards[i].id));
  items << entry(QStringLiteral("برچسب"), QStringLiteral("card#-3"));
  items << entry(QStringLiteral("کاربر بنگاه من"), QStringLiteral("card#-4"));
  return items;
}

void FolvanCreate::selectFilter() {
  const auto& filters = bloc_->state().filters;
  const QList<MenuModel> items =
      filterMenu(bloc_->repository(), FolvanCreateBloc::codeOf(filters, 0), FolvanCreateBloc::codeOf(filters, 1));
  if (items.isEmpty()) return;
  QPointer<FolvanCreate> self = this;
  // The items are captured as well, since the menu reports only an index and the id has to be read
  // from the same list.
  pickRecord(QStringLiteral("انتخاب فیلتر"), items, [self, items](int i) {
    if (self && i >= 0 && i < items.size()) self->chooseFilter(items[i].value.value_or(QString()));
  });
}

// Opens the picker or dialog for a menu id: input#12 splits into input and 12 and asks for two
// bounds, card#-3 leads to the switch below. An id without exactly one # is ignored.
void FolvanCreate::chooseFilter(const QString& id) {
  const QStringList parts = id.split(QLatin1Char('#'));
  if (parts.size() != 2) return;
  repository::ApplicationRepository& repository = bloc_->repository();
  localdb::FolvanDatabase& database = repository.folvanDatabase();
  repository::FormRepository forms(database);
  QPointer<FolvanCreateBloc> bloc = bloc_.get();
  // Shared by the callbacks below. It holds only the guarded pointer, so copying it into a dialog
  // does not keep the bloc alive.
  const auto add = [bloc](localdb::FilterModel filter) {
    if (bloc) bloc->add(FolvanCreateFilterEvent{std::move(filter)});
  };
  if (parts[0] == QLatin1String("input")) {
    const auto input = forms.findInputBy(parts[1].toLongLong());
    if (!input) return;
    FolvanFilterDialog::Options options;
    options.input = input;
    options.isBuildYear = input->key == "build_year";
    const int trade = FolvanCreateBloc::codeOf(bloc_->state().filters, 0);
    // The filter's key joins the two keys with a dot: parent a and key b give a.b. A missing part
    // is left empty, but the dot remains.
    const std::string key = input->parentKey.value_or(std::string()) + "." + input->key.value_or(std::string());
    FolvanFilterDialog dialog(
        [add, key, trade, &database](const QString& lower, const QString& upper) {
          localdb::FilterModel filter(key, localdb::FilterValueModel(lower.toStdString(), upper.toStdString()));
          // The title is worked out for the current trade, with 1 in place of a code that is not
          // positive. The database is captured by reference, so it has to outlive the dialog's
          // callback.
          filter.setTitle(trade > 0 ? trade : 1, database);
          add(std::move(filter));
        },
        options);
    dialog.show(this);
    return;
  }
  const int number = parts[1].toInt();
  // Negative numbers are the fixed entries made by filterMenu(); a number without a case of its
  // own is looked up as a card id.
  switch (number) {
    case -1: {
      const auto districts = repository.districtRepository().getDistricts();
      QList<MenuModel> items;
      for (const auto& d : districts) items << MenuModel(text(d.title));
      // The callback keeps its own copy of the list, so the index picks the record whose title was
      // shown. The city, label and agent menus below do the same.
      pickRecord(QStringLiteral("انتخاب محله"), items, [add, districts](int i) {
        if (i >= 0 && i < int(districts.size()))
          add(pickedFilter("district_ref", districts[std::size_t(i)].serverId, districts[std::size_t(i)].title));
      });
      return;
    }
    case -2: {
      const auto cities = repository.accountRepository().getCities();
      QList<MenuModel> items;
      for (const auto& c : cities) items << MenuModel(text(c.title));
      pickRecord(QStringLiteral("انتخاب شهر"), items, [add, cities](int i) {
        if (i >= 0 && i < int(cities.size()))
          add(pickedFilter("city_ref", cities[std::size_t(i)].serverId, cities[std::size_t(i)].title));
      });
      return;
    }
    case -3: {
      const auto labels = repository.hashtagRepository().getHashtags();
      QList<MenuModel> items;
      for (const auto& h : labels) items << MenuModel(text(h.title));
      pickRecord(QStringLiteral("انتخاب برچسب"), items, [add, labels](int i) {
        if (i >= 0 && i < int(labels.size()))
          add(pickedFilter("hashtag_ref", labels[std::size_t(i)].serverId, labels[std::size_t(i)].title));
      });
      return;
    }
    case -4: {
      const auto user = repository.accountRepository().getCurrentUserModel();
      // The agents offered are those found through the current user's manager, as in submit().
      const auto agents = repository.accountRepository().getUserAgents(user.manager());
      QList<MenuModel> items;
      for (const auto& a : agents) items << MenuModel(text(a.fullName));
      pickRecord(QStringLiteral("انتخاب کاربر بنگاه من"), items, [add, agents](int i) {
        if (i >= 0 && i < int(agents.size()))
          add(pickedFilter("agent_ref", agents[std::size_t(i)].serverId, agents[std::size_t(i)].fullName));
      });
      return;
    }
    case -5: {
      FolvanFilterDialog::Options options;
      options.input = forms.findInputBy(1);
      options.isDate = true;
      options.title = QStringLiteral("تاریخ");
      FolvanFilterDialog dialog(
          [add](const QString& lower, const QString& upper) {
            // The bounds are read as numbers to write the dates in the title, while the filter
            // keeps them as the text the dialog returned.
            const QString title = QStringLiteral("تاریخ ") + calendar::DateUtil::getDate(lower.toLongLong()) +
                                  QStringLiteral(" تا ") + calendar::DateUtil::getDate(upper.toLongLong());
            add(localdb::FilterModel("date", localdb::FilterValueModel(lower.toStdString(), upper.toStdString()),
                                     title.toStdString()));
          },
          options);
      dialog.show(this);
      return;
    }
    default: {
      const auto card = forms.findCardById(number);
      if (!card) return;
      std::string key;
      // Only the first option is read: its parent key becomes the key of the filter. A card
      // without options leaves the key empty.
      for (const localdb::FormToggle& option : card->toggles) {
        key = option.parentKey.value_or(std::string());
        break;
      }
      FolvanFilterDialog::Options options;
      options.card = card;
      FolvanFilterDialog dialog(
          [add, key](const QString& option, const QString& title) {
            // Closed on "ثبت" without a choice: nothing to filter by.
            if (option.isEmpty() && title.isEmpty()) return;
            add(localdb::FilterModel(key, localdb::FilterValueModel(option.toStdString()), title.toStdString()));
          },
          options);
      dialog.show(this);
      return;
    }
  }
}

// Asks who may use the binder before it is created. The dialog's answer goes to the bloc as an
// event, so nothing is created here. It does nothing until the user is loaded or while a creation
// is under way.
void FolvanCreate::submit() {
  const FolvanCreateState& state = bloc_->state();
  if (!state.user || state.creating) return;
  const auto agents = bloc_->repository().accountRepository().getUserAgents(state.user->manager());
  CheckListItems rows;
  for (const localdb::User& agent : agents) {
    // An agent the server does not know yet cannot be given access.
    if (!agent.serverId || agent.serverId->empty()) continue;
    // The server id is stored as a std::string, and the any_cast in the callback has to name that
    // same type or it throws.
    rows << std::make_shared<CheckListItem>(text(agent.fullName), false, *agent.serverId);
  }
  QPointer<FolvanCreateBloc> bloc = bloc_.get();
  // The rows are shared pointers, so the copy held by the callback points at the same items as the
  // list given to the dialog, and their checked flags can be read there.
  CheckListDialog dialog(rows, QStringLiteral("تعیین سطح دسترسی"), QStringLiteral("account-check"), true, false,
                         [bloc, rows] {
                           std::vector<std::string> access;
                           for (const auto& row : rows)
                             if (row->isChecked) access.push_back(std::any_cast<std::string>(row->data));
                           // Sent even when no row is ticked, with an empty list of ids.
                           if (bloc) bloc->add(FolvanCreateAccessSelectedEvent{std::move(access)});
                         });
  dialog.show(this);
}

// Lets the user type a name, starting from the current one or from an empty field. The text goes
// to the bloc as it was entered, and the preview changes only with the state that follows.
void FolvanCreate::rename() {
  QPointer<FolvanCreateBloc> bloc = bloc_.get();
  InputDialog dialog(
      QStringLiteral("ویرایش نام فولوان"),
      [bloc](const QString& name) {
        if (bloc) bloc->add(FolvanCreateRenameEvent{name});
      },
      QStringLiteral("نام فولوان"));
  dialog.initialValue = bloc_->state().name.value_or(QString());
  dialog.show(this);
}

}  // namespace app

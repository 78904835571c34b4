/*
 * Draws the agency's member list and turns what the user does there into bloc events. The page
 * creates the bloc, then the view, which subscribes before the initial event is sent and so
 * receives its result. From then on render() follows the status: it hides the card, opens a dialog
 * over the existing rows, or rebuilds the rows. A tapped row comes back as a context menu state,
 * and the chosen entry goes through act() to another page, a check list or a confirmation.
 * Callbacks of dialogs hold guarded pointers, as view and bloc may be gone when they run.
 */
#include "app/my_agency/list/my_agency_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/navigation/router.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/dialog/common_dialogs.h"
#include "app/common/dialog/tag_dialogs.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/widget/f_action_bar.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_network_image.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/f_search_bar.h"
#include "app/common/widget/text_label.h"
#include "app/file/list/model/file_list_open_model.h"
#include "app/my_agency/agent/agent_bloc.h"
#include "app/my_agency/agent/agent_open_model.h"
#include "app/my_agency/agent/agent_view.h"
#include "local_database/enums/agent_type.h"
#include "repository/application_repository.h"
#include "repository/folvan_repository.h"
#include "repository/shelves_repository.h"

namespace app {

namespace {

constexpr int kBarHeight = 60;
constexpr int kHeaderHeight = 45;
constexpr int kRowHeight = 45;
constexpr int kLeadWidth = 90;

// An absent value is shown as empty text.
QString text(const std::optional<std::string>& value) { return QString::fromStdString(value.value_or(std::string())); }

QString kindLabel(const localdb::User& agent) {
  return agent.agentType ? QString::fromStdString(localdb::title(*agent.agentType)) : QString();
}

// The Ignored width lets the layout stretch alone decide the column widths, however long a name
// is. Mouse events pass through to the row, which handles the tap, and plain text keeps markup in
// a name from being interpreted.
QLabel* cell(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFont(appFont(14));
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  return label;
}

// One line, shrunk to fit (down to 9 pixels), then cut.
void fit(QLabel* label, const QString& full, int width) {
  // Tries 14, 13 and so on down to 9. Text that fits passes through elidedText unchanged; only
  // text still too wide at 9 loses its end. A negative width is treated as 0.
  int size = 14;
  while (size > 9 && QFontMetrics(appFont(size)).horizontalAdvance(full) > width) --size;
  label->setFont(appFont(size));
  label->setText(QFontMetrics(appFont(size)).elidedText(full, Qt::ElideRight, std::max(0, width)));
}

QString jsonText(const nlohmann::ordered_json& json) { return QString::fromStdString(json.dump()); }

// The card the content stands on.
class AgencyCard : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(FColors::cardBg);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
  }
};

class AgencySeparator : public QWidget {
 public:
  explicit AgencySeparator(QWidget* parent = nullptr) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), FColors::splitterLine); }
};

}  // namespace

// ---- AgentItem ----

const QColor& AgentItem::activeColor() {
  // The QRgb constructor ignores the alpha byte, so this six-digit value gives an opaque colour.
  static const QColor color(0x1565C0);
  return color;
}

const QColor& AgentItem::inactiveColor() {
  static const QColor color(0xC62828);
  return color;
}

// Keeps its own copy of the member, so the row does not depend on the state's list, which is
// replaced on every reload.
AgentItem::AgentItem(localdb::User agent, std::function<void(const localdb::User&)> onTap, QWidget* parent)
    : QWidget(parent), agent_(std::move(agent)), onTap_(std::move(onTap)) {
  setObjectName(QString::fromLatin1(kName));
  setAccessibleName(text(agent_.fullName));
  setFixedHeight(kRowHeight);
  setCursor(Qt::PointingHandCursor);
  // The vertical margins are (45 - 35) / 2 = 5, leaving exactly the avatar's 35 pixels. The right
  // margin of 6 + 3 + 4 = 13 covers the outer inset, the stripe and the gap, and has to change
  // together with the numbers in paintEvent.
  auto* row = new QHBoxLayout(this);
  // The stripe and the box's rounding are painted; the layout holds the box's content. The row reads
  // from the right, as its painting: the avatar fills the box's round right end, clear of the stripe.
  row->setContentsMargins(6, (kRowHeight - 35) / 2, 6 + 3 + 4, (kRowHeight - 35) / 2);
  row->setSpacing(0);
  auto* avatar = FNetworkImage::avatar(text(agent_.image), 35, 35, {}, this);
  avatar->setFixedSize(35, 35);
  avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(avatar);
  name_ = cell(this);
  name_->setObjectName(QStringLiteral("agentItemName"));
  kind_ = cell(this);
  kind_->setObjectName(QStringLiteral("agentItemKind"));
  row->addWidget(name_, 1);
  row->addWidget(kind_, 1);
  const QColor color = agent_.status == 1 ? FColors::secondaryTextColor : FColors::primaryTextColor;
  for (QLabel* label : {name_, kind_})
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
  name_->setText(text(agent_.fullName));
  kind_->setText(kindLabel(agent_));
}

// The fitting waits for the event loop because the cells have no final width yet. Using the row as
// the timer's context drops the call if render() deletes the row first.
void AgentItem::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The cells got their widths from the layout: fit the texts to them.
  QTimer::singleShot(0, this, [this] {
    fit(name_, text(agent_.fullName), name_->width());
    fit(kind_, kindLabel(agent_), kind_->width());
  });
}

QColor AgentItem::stripeColor() const { return agent_.status == 1 ? activeColor() : inactiveColor(); }

// At a width of 300 the stripe covers 291 to 294 and the box 6 to 287, which leaves the 4 pixel
// gap between them. The coordinates are fixed to the right side and do not follow the layout
// direction.
void AgentItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // Right to left: the stripe at the start (right), the box filling the rest.
  const int right = width() - 6;
  p.setBrush(stripeColor());
  p.drawRoundedRect(QRectF(right - 3, (height() - 36) / 2.0, 3, 36), 1.5, 1.5);
  p.setBrush(FColors::secondaryBackground);
  p.drawRoundedRect(QRectF(6, (height() - 35) / 2.0, right - 3 - 4 - 6, 35), 17.5, 17.5);
}

// Accepting the left press makes this row receive the matching release. Other buttons are left to
// the parent.
void AgentItem::mousePressEvent(QMouseEvent* event) { event->setAccepted(event->button() == Qt::LeftButton); }

void AgentItem::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  // A release outside the row cancels the tap.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_(agent_);
}

// ---- OrderTitle ----

OrderTitle::OrderTitle(const QString& title, std::int64_t ascending, QWidget* parent)
    : QAbstractButton(parent), ascending_(ascending) {
  setText(title);
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(kHeaderHeight);
  // With the width ignored and equal stretch in the header, both titles get the same share
  // whatever their text.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

// Receives the order of the whole list, not only of this column; arrow() works out whether it
// concerns this title. Both titles must be told of each change, or the old column would keep its
// arrow.
void OrderTitle::setOrder(std::int64_t order) {
  order_ = order;
  update();
}

// With ascending_ 5, order 5 gives "up" and 6 gives "down". Any other value, such as -1 or another
// column's code, gives no arrow.
QString OrderTitle::arrow() const {
  if (order_ == ascending_) return QStringLiteral("up");
  if (order_ == ascending_ + 1) return QStringLiteral("down");
  return {};
}

QSize OrderTitle::sizeHint() const { return {120, kHeaderHeight}; }

// Centres title and arrow as one block, with the arrow to the left of the text. At width 200 and
// text width 60 the block is 60 + 20 wide, so start is 140: the text spans 80 to 140 and the arrow
// 60 to 75, with 5 pixels between.
void OrderTitle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QFont font = appFont(14);
  const QFontMetrics metrics(font);
  const QString shown = arrow();
  const int textWidth = metrics.horizontalAdvance(text());
  const int arrowWidth = shown.isEmpty() ? 0 : 5 + 15;
  const int start = (width() + textWidth + arrowWidth) / 2;  // right edge: the title reads from the right
  p.setFont(font);
  p.setPen(FColors::tertiaryTextColor);
  p.drawText(QRect(start - textWidth, 0, textWidth, height()), Qt::AlignCenter, text());
  if (!shown.isEmpty())
    FIcons::paint(p, QRectF(start - textWidth - 5 - 15, (height() - 15) / 2.0, 15, 15),
                  shown == QLatin1String("up") ? QStringLiteral("arrow-up") : QStringLiteral("arrow-down"),
                  FColors::tertiaryTextColor);
}

// ---- MyAgencyView ----

const QString& MyAgencyView::viceFolvanMessage() {
  static const QString text = QStringLiteral("معاون به صورت پیش فرض به همه فولوان ها دسترسی دارد");
  return text;
}

const QString& MyAgencyView::viceShelvesMessage() {
  static const QString text = QStringLiteral("معاون به صورت پیش فرض به همه کمد ها دسترسی دارد");
  return text;
}

const QString& MyAgencyView::noMembersText() {
  static const QString text = QStringLiteral("هنوز کاربری به بنگاه اضافه نشده است.");
  return text;
}

const QString& MyAgencyView::noneFoundText() {
  static const QString text = QStringLiteral("موردی با این جستجو پیدا نشد.");
  return text;
}

// Builds the fixed parts once: button bar, search field, header, empty notice and scroll area.
// Only the rows are recreated later, by render().
MyAgencyView::MyAgencyView(repository::ApplicationRepository& repository, MyAgencyBloc& bloc, QWidget* parent)
    : QWidget(parent), repository_(repository), bloc_(bloc) {
  setObjectName(QStringLiteral("myAgencyView"));
  card_ = new AgencyCard(this);
  auto* column = new QVBoxLayout(card_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* bar = new QWidget(card_);
  bar->setFixedHeight(kBarHeight);
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(10, 0, 10, 0);
  auto* add = new FButton(QStringLiteral("کاربر جدید"), bar);
  add->setObjectName(QString::fromLatin1(kNewName));
  add->setBoxSize(150, 45);
  add->setFontSize(15);
  add->setTapAction([this] { bloc_.add(MyAgencyNewUserEvent{}); });
  barRow->addWidget(add, 0, Qt::AlignVCenter);
  barRow->addStretch(1);
  column->addWidget(bar);

  search_ = new FSearchBar(QStringLiteral("جستجو"), card_);
  search_->setObjectName(QString::fromLatin1(kSearchName));
  // The typed text goes to the bloc and returns through render(), so the field and the list follow
  // the same state.
  search_->setChangeAction([this](const QString& typed) { bloc_.add(MyAgencySearchEvent{typed}); });
  auto* searchBox = new QHBoxLayout;
  searchBox->setContentsMargins(5, 5, 5, 5);
  searchBox->addWidget(search_);
  column->addLayout(searchBox);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(0);
  header->addSpacing(kLeadWidth);
  nameTitle_ = new OrderTitle(QStringLiteral("نام کاربر"), MyAgencyState::kNameAscending, card_);
  nameTitle_->setObjectName(QString::fromLatin1(kNameTitle));
  kindTitle_ = new OrderTitle(QStringLiteral("نوع کاربر"), MyAgencyState::kKindAscending, card_);
  kindTitle_->setObjectName(QString::fromLatin1(kKindTitle));
  for (OrderTitle* title : {nameTitle_, kindTitle_}) {
    header->addWidget(title, 1);
    connect(title, &QAbstractButton::clicked, this, [this, title] {
      const std::int64_t ascending = title == nameTitle_ ? MyAgencyState::kNameAscending : MyAgencyState::kKindAscending;
      // The next order is computed from the bloc's state rather than from the title, so the click
      // continues from the order really in force, even if the other column set it.
      bloc_.add(MyAgencyOrderEvent{MyAgencyState::nextOrder(bloc_.state().order, ascending)});
    });
  }
  column->addLayout(header);
  auto* line = new QHBoxLayout;
  line->setContentsMargins(5, 0, 5, 0);
  line->addWidget(new AgencySeparator(card_));
  column->addLayout(line);

  // Said where the rows would start, a little below the header.
  auto* emptyBox = new QWidget(card_);
  auto* emptyColumn = new QVBoxLayout(emptyBox);
  emptyColumn->setContentsMargins(20, 40, 20, 20);
  empty_ = emptyListLabel(QString(), emptyBox);
  empty_->setObjectName(QString::fromLatin1(kEmptyName));
  emptyColumn->addWidget(empty_);
  // Hidden until render() knows whether there are members; the label's parent is what gets
  // switched there.
  emptyBox->hide();
  column->addWidget(emptyBox);

  scroll_ = new QScrollArea(card_);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  // Created without a parent because setWidget() below hands it to the scroll area, which then
  // owns it.
  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("myAgencyList"));
  // The card shows through the list.
  list->setStyleSheet(QStringLiteral("#myAgencyList { background: transparent; }"));
  rows_ = new QVBoxLayout(list);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
  // This stretch stays the last item for good: it pushes the rows to the top, and render() inserts
  // before it and stops clearing when it alone is left.
  rows_->addStretch(1);
  scroll_->setWidget(list);
  scroll_->viewport()->setAutoFillBackground(false);
  column->addWidget(scroll_, 1);

  // Subscribing covers later states; the direct render() after it brings the view in line with the
  // state the bloc already holds.
  bloc_.subscribe(this, [this](const MyAgencyState& state) { render(state); });
  render(bloc_.state());
}

// The trailing stretch has no widget, so the cast yields null and it is skipped.
QList<AgentItem*> MyAgencyView::items() const {
  QList<AgentItem*> out;
  for (int i = 0; i < rows_->count(); ++i)
    if (auto* item = qobject_cast<AgentItem*>(rows_->itemAt(i)->widget())) out.append(item);
  return out;
}

// Only the normal status touches the rows. The two dialog statuses return early and leave the list
// standing beneath the dialog, while open and denied hide the whole card.
void MyAgencyView::render(const MyAgencyState& state) {
  switch (state.status) {
    case MyAgencyStatus::open:
    case MyAgencyStatus::denied:
      card_->hide();
      return;
    case MyAgencyStatus::newAgent:
      openNewAgent();
      return;
    case MyAgencyStatus::contextMenu:
      showMenu();
      return;
    case MyAgencyStatus::normal:
      break;
  }
  card_->show();
  nameTitle_->setOrder(state.order);
  kindTitle_->setOrder(state.order);
  // When the change came from the field itself both texts already agree, and the field is left
  // alone while the user types.
  if (state.searchController && search_->text() != state.searchController->text) {
    // Holds back the field's own signals, so that putting the text back is not taken for typing.
    const QSignalBlocker quiet(search_);
    search_->setText(state.searchController->text);
  }
  // With three rows and the stretch the count is 4, so three passes remove the rows and leave the
  // stretch. takeAt() gives up only the layout item, so the widget has to be deleted separately.
  while (rows_->count() > 1) {
    QLayoutItem* item = rows_->takeAt(0);
    delete item->widget();
    delete item;
  }
  int index = 0;
  for (const localdb::User& agent : state.agents) {
    // The tap sends the whole member, which the bloc stores as the selection before the menu
    // opens.
    auto* item = new AgentItem(agent, [this](const localdb::User& tapped) { bloc_.add(MyAgencyContextMenuEvent{tapped}); });
    rows_->insertWidget(index++, item);
  }
  // An empty list says why: no member yet, or none with the name searched for.
  const bool searching = state.searchController && !state.searchController->text.isEmpty();
  empty_->setText(searching ? noneFoundText() : noMembersText());
  // Switches the surrounding box rather than the label, so its margins take no room above a filled
  // list.
  empty_->parentWidget()->setVisible(state.agents.empty());
  relayout();
}

void MyAgencyView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

// Centres the card at kContentWidth and lets it fill a narrower view. If the limit were 600, a
// view 1000 wide would give side margins of 200 and one 500 wide would give 0. For an odd
// remainder the card takes the extra pixel: 1001 gives 200 and a card of 601.
void MyAgencyView::relayout() {
  const int side = std::max(0, (width() - kContentWidth) / 2);
  card_->setGeometry(side, 0, width() - 2 * side, height());
}

// Looks a member up at the moment of use, as dialogs keep only the id. The selection is tried
// first because it can be missing from the list, for instance after a search that filters it out.
// The result is a copy, so it survives a later state change, and it is empty when the id is in
// neither place.
std::optional<localdb::User> MyAgencyView::agentOf(std::int64_t id) const {
  const MyAgencyState& s = bloc_.state();
  if (s.selectedAgent && s.selectedAgent->id == id) return s.selectedAgent;
  for (const localdb::User& agent : s.agents)
    if (agent.id == id) return agent;
  return std::nullopt;
}

// The editor opens only after a user has been found, and as a new entry (editing is false). The
// view may have been closed by then, hence the guarded pointer.
QPointer<ModalRoute> MyAgencyView::openNewAgent() {
  const MyAgencyState& s = bloc_.state();
  QPointer<MyAgencyView> self(this);
  FindUserDialog dialog(
      [self](const localdb::User& found) {
        if (self) self->openEditor(found, false);
      },
      QStringLiteral("اضافه به بنگاه"), false, s.agents, s.user);
  return dialog.show(this);
}

// The result callback is set before the page is pushed, so it is in place when the page returns.
// Only a result that holds a User makes the bloc reload the list; leaving without one just clears
// the callback.
void MyAgencyView::openEditor(const localdb::User& agent, bool editing) {
  const AgentOpenModel model = AgentOpenModel::instance(agent, editing);
  QPointer<MyAgencyBloc> bloc(&bloc_);
  pageResultCallback() = [bloc](const QVariant& result) {
    if (bloc && result.canConvert<localdb::User>()) bloc->add(MyAgencyAgentSaveEvent{});
    pageResultCallback() = nullptr;
  };
  Utility::pushPage(this, QStringLiteral("agent"), {{QStringLiteral("query"), model.toJsonText()}});
}

// The position of an entry is what act() receives, so this order must match the cases there:
// status, edit, report, files, devices, the two access lists, remove. Adding or moving an entry
// means changing both.
QList<MenuModel> MyAgencyView::menuItems(const localdb::User& agent) {
  const auto entry = [](const char* title, const char* icon) {
    MenuModel model(QString::fromUtf8(title));
    model.icon = QString::fromLatin1(icon);
    return model;
  };
  // The first entry offers the opposite of the present state: status 1 shows the deactivating
  // entry, anything else the activating one.
  return {agent.status == 1 ? entry("غیر فعال", "lock") : entry("فعال", "lock-open"),
          entry("ویرایش", "account-edit"),
          entry("گزارش کار", "file-chart"),
          entry("لیست فایل ها", "folder-account"),
          entry("دستگاه ها", "cellphone-link"),
          entry("دسترسی فولوان ها", "view-week"),
          entry("دسترسی کمدها", "wardrobe"),
          entry("حذف", "delete-empty")};
}

QPointer<ModalRoute> MyAgencyView::showMenu() {
  const auto& selected = bloc_.state().selectedAgent;
  if (!selected) return nullptr;
  MenuDialog menu;
  menu.title = text(selected->fullName);
  menu.icon = QStringLiteral("account-circle");
  menu.items = menuItems(*selected);
  QPointer<MyAgencyView> self(this);
  // Copied out because selected refers into the bloc's state, which a refresh may replace while
  // the menu is open.
  const std::int64_t id = selected->id;
  menu.onSelected = [self, id](int position) {
    if (self) self->act(position, id);
  };
  return menu.show(this);
}

// The member is looked up again after the menu closes. If it is gone, edit and files do nothing,
// whereas report and devices open with user_id 0. Positions outside the known entries are ignored.
void MyAgencyView::act(int entry, std::int64_t agentId) {
  const std::optional<localdb::User> agent = agentOf(agentId);
  switch (entry) {
    case status:
      confirmStatus(agentId);
      return;
    case edit:
      if (agent) openEditor(*agent, true);
      return;
    case report:
      Utility::pushPage(this, QStringLiteral("report"),
                        {{QStringLiteral("query"), jsonText({{"user_id", agent ? agent->id : 0}})}});
      return;
    case files:
      if (agent)
        Utility::pushPage(this, QStringLiteral("file_list"),
                          {{QStringLiteral("query"), FileListOpenModel::fromAgent(*agent).toJsonText()}});
      return;
    case devices:
      Utility::pushPage(this, QStringLiteral("device_list"),
                        {{QStringLiteral("query"), jsonText({{"user_id", agent ? agent->id : 0}})}});
      return;
    case folvanAccess:
      showFolvanAccess(agentId);
      return;
    case shelvesAccess:
      showShelvesAccess(agentId);
      return;
    case remove:
      // Needs no id, since the removal event acts on the bloc's own selection.
      confirmRemove();
      return;
    default:
      return;
  }
}

namespace {

// The ids to add (ticked now, not at first) and to remove (the reverse), in list order.
std::pair<std::vector<std::string>, std::vector<std::string>> changes(const CheckListItems& items) {
  // If A and C were ticked at first and B and C are ticked now, B is added, A is removed and C is
  // left out. Two empty lists mean nothing changed.
  std::pair<std::vector<std::string>, std::vector<std::string>> out;
  for (const auto& item : items) {
    if (item->isChecked == item->initialChecked) continue;
    // The pointer form of any_cast returns null on another type instead of throwing; such an entry
    // contributes an empty id.
    const auto* id = std::any_cast<std::string>(&item->data);
    (item->isChecked ? out.first : out.second).push_back(id ? *id : std::string());
  }
  return out;
}

// A missing access list counts as no access.
bool holds(const std::optional<std::vector<std::string>>& access, const std::string& id) {
  return access && std::find(access->begin(), access->end(), id) != access->end();
}

}  // namespace

// A vice manager gets a message instead of the list, because that role already has access to
// everything. For other members each entry starts ticked if its access list contains the member's
// server id.
QPointer<ModalRoute> MyAgencyView::showFolvanAccess(std::int64_t agentId) {
  const std::optional<localdb::User> agent = agentOf(agentId);
  if (!agent) return nullptr;
  if (agent->agentType == localdb::AgentType::viceManager) {
    Utility::showSnack(viceFolvanMessage());
    return nullptr;
  }
  if (!bloc_.state().user) return nullptr;
  const std::string serverId = agent->serverId.value_or(std::string());
  // The items are shared pointers, so the copy held by the confirm callback sees the ticks the
  // user sets in the dialog.
  CheckListItems items;
  for (const repository::FolvanModel& folvan : repository_.folvanRepository().getUserFolvans())
    items.append(std::make_shared<CheckListItem>(QString::fromStdString(folvan.getChronologicalTitle()),
                                                 holds(folvan.folvan.access, serverId),
                                                 folvan.folvan.serverId.value_or(std::string())));
  if (!Utility::isMounted(this)) return nullptr;
  // The callback depends on the bloc alone, so the choice can still be sent when the view has
  // gone.
  QPointer<MyAgencyBloc> bloc(&bloc_);
  CheckListDialog dialog(items, QStringLiteral("دسترسی فولوان ها"), QStringLiteral("folder"), true, false, [bloc, items] {
    auto [add, remove] = changes(items);
    if (bloc) bloc->add(MyAgencyFolvanAccessEvent{std::move(add), std::move(remove)});
  });
  dialog.setEmptyText(AgentView::noFolvansText());
  return dialog.show(this);
}

// Works like showFolvanAccess() with shelves as the entries and its own event. A shelf without a
// title is listed with empty text.
QPointer<ModalRoute> MyAgencyView::showShelvesAccess(std::int64_t agentId) {
  const std::optional<localdb::User> agent = agentOf(agentId);
  if (!agent) return nullptr;
  if (agent->agentType == localdb::AgentType::viceManager) {
    Utility::showSnack(viceShelvesMessage());
    return nullptr;
  }
  if (!bloc_.state().user) return nullptr;
  const std::string serverId = agent->serverId.value_or(std::string());
  CheckListItems items;
  for (const repository::ShelvesModel& shelf : repository_.shelvesRepository().getShelves())
    items.append(std::make_shared<CheckListItem>(QString::fromStdString(shelf.shelf.title.value_or(std::string())),
                                                 holds(shelf.shelf.access, serverId),
                                                 shelf.shelf.serverId.value_or(std::string())));
  if (!Utility::isMounted(this)) return nullptr;
  QPointer<MyAgencyBloc> bloc(&bloc_);
  CheckListDialog dialog(items, QStringLiteral("دسترسی کمدها"), QStringLiteral("wardrobe"), true, false, [bloc, items] {
    auto [add, remove] = changes(items);
    if (bloc) bloc->add(MyAgencyShelvesAccessEvent{std::move(add), std::move(remove)});
  });
  dialog.setEmptyText(AgentView::noShelvesText());
  return dialog.show(this);
}

// Nothing is removed until the sheet is confirmed; cancelling sends no event.
QPointer<ModalRoute> MyAgencyView::confirmRemove() {
  ConfirmBottomSheet sheet;
  sheet.title = QStringLiteral("حذف کاربر");
  sheet.message = QStringLiteral("پس از حذف، فایل های این کاربر به مدیر اختصاص پیدا می کند!");
  sheet.confirmText = QStringLiteral("آره، مطمئنم");
  sheet.cancelText = QStringLiteral("منصـــرف شدم");
  sheet.animation = Utility::assetsRoot() + QStringLiteral("/lottie/anim_delete_user.json");
  QPointer<MyAgencyBloc> bloc(&bloc_);
  sheet.onConfirm = [bloc] {
    if (bloc) bloc->add(MyAgencyAgentRemoveEvent{});
  };
  return sheet.show(this);
}

// The member's status here only picks the wording. The event carries neither id nor target status,
// as the bloc derives both from its selection, and no sheet opens when the member can no longer be
// found.
QPointer<ModalRoute> MyAgencyView::confirmStatus(std::int64_t agentId) {
  const std::optional<localdb::User> agent = agentOf(agentId);
  if (!agent) return nullptr;
  const bool deactivating = agent->status == 1;
  ConfirmBottomSheet sheet;
  sheet.title = deactivating ? QStringLiteral("غیر فعال کردن کاربر") : QStringLiteral("فعال کردن کاربر");
  sheet.message = deactivating
                      ? QStringLiteral("%1 از برنامه خارج می شود و تا فعال شدن دوباره نمی تواند وارد شود. آیا مطمئن هستید؟")
                            .arg(text(agent->fullName))
                      : QStringLiteral("%1 دوباره می تواند وارد برنامه شود. آیا مطمئن هستید؟").arg(text(agent->fullName));
  sheet.confirmText = QStringLiteral("آره، مطمئنم");
  sheet.cancelText = QStringLiteral("منصـــرف شدم");
  QPointer<MyAgencyBloc> bloc(&bloc_);
  sheet.onConfirm = [bloc] {
    if (bloc) bloc->add(MyAgencyChangeStatusEvent{});
  };
  return sheet.show(this);
}

// ---- MyAgencyPage ----

const QString& MyAgencyPage::title() {
  static const QString text = QStringLiteral("بنگاه من");
  return text;
}

// The order matters: the bloc exists before the view that refers to it, and the view has
// subscribed before the initial event is added.
MyAgencyPage::MyAgencyPage(repository::ApplicationRepository& repository, QWidget* parent)
    : QWidget(parent), bloc_(makeBloc<MyAgencyBloc>(repository)) {
  setObjectName(QStringLiteral("page_my_agency"));
  // Child widgets inherit this direction, which the hand-painted rows and titles count on.
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new MyAgencyView(repository, *bloc_);
  ScaffoldBody::Options body;
  body.title = title();
  body.pageIcon = QStringLiteral("store");
  FScaffold::Options options;
  options.backgroundColor = FColors::secondaryBackground;
  layout->addWidget(new FScaffold(new ScaffoldBody(body, view_), options));
  // In a window the back action leaves the page alone: the window's own controls close it.
  setBackGuard(this, [] { return Statics::multiWindowsMode; });
  bloc_->add(MyAgencyInitialEvent{});
  // This check relies on the initial event having been handled by the time add() returns, which is
  // why its handler is a plain function and not a coroutine.
  if (bloc_->state().status == MyAgencyStatus::denied) {
    // Once the page stands in its window, which is where the refusal shows and what closes.
    QTimer::singleShot(0, this, [this] { refuse(); });
  }
}

MyAgencyPage::~MyAgencyPage() = default;

// closing_ lets the refusal run only once, so a second call can neither repeat the message nor
// leave another page.
void MyAgencyPage::refuse() {
  if (closing_) return;
  closing_ = true;
  Utility::showSnack(MyAgencyBloc::deniedMessage(), true);
  // Goes back when there is a page to return to; otherwise this page is alone in its window and
  // the window is closed.
  if (Router* router = Router::of(this); router && router->canPop()) router->pop();
  else FActionBar::closeWindowOf(this);
}

}  // namespace app

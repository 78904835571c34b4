/*
 * Loads the devices of one user, shows them as cards and signs one out after a long press and a
 * confirmation. The page hands its query text to the bloc as the first event. The bloc works out
 * whose devices are meant, checks that they may be asked for, awaits the repository and emits a
 * state. The page rebuilds its title and cards from that state. A removal takes the same way
 * round: card, sheet, event, repository call, new state.
 */
#include "app/device/device_page.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "app/common/dialog/bottom_sheets.h"
#include "app/common/util/utility.h"
#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/widget/f_action_bar.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/text_label.h"
#include "calendar/date_util.h"
#include "channel/view/centred_column.h"
#include "common/widget/press_card.h"
#include "local_database/models/user_model.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"

namespace app {

// Text that is not valid JSON, or not an object, parses to an empty object, so user_id stays unset
// instead of raising an error.
DeviceOpenModel DeviceOpenModel::fromJson(const QString& text) {
  DeviceOpenModel model;
  const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
  const QJsonValue id = object.value(QStringLiteral("user_id"));
  // Only whole numbers count as an id. For 7.5, toInteger() gives 0, the comparison fails and
  // user_id stays unset; for 7 both sides are 7.0 and the id is taken.
  if (id.isDouble() && id.toDouble() == static_cast<double>(id.toInteger())) model.user_id = id.toInteger();
  return model;
}

// An unset user_id is left out altogether, giving "{}", which fromJson reads back as unset.
QString DeviceOpenModel::toJson() const {
  QJsonObject object;
  if (user_id) object.insert(QStringLiteral("user_id"), static_cast<qint64>(*user_id));
  return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

DeviceBloc::DeviceBloc(repository::ApplicationRepository& repository)
    : Bloc<DeviceState>(DeviceState{}), repository_(repository) {
  // The handlers are coroutines that take their event by value, so each works on its own copy,
  // which outlives the reference passed in here.
  on<DeviceInitialEvent>([this](const DeviceInitialEvent& e) { return onInitial(e); });
  on<DeviceRemoveEvent>([this](const DeviceRemoveEvent& e) { return onRemove(e); });
}

// Emits exactly one state on either path: at once with an empty list when the user may not be
// asked for, otherwise after the devices have arrived.
OwnedTask<> DeviceBloc::onInitial(DeviceInitialEvent event) {
  const DeviceOpenModel model = DeviceOpenModel::fromJson(event.query);
  repository::AccountRepository accounts = repository_.accountRepository();
  const localdb::UserModel current = accounts.getCurrentUserModel();
  // Without an id in the query the signed-in user is shown. With one, the lookup may find nobody,
  // and shown stays empty.
  const std::optional<localdb::User> shown = model.user_id ? accounts.findUserById(*model.user_id)
                                                           : std::optional<localdb::User>(current.user);
  DeviceState next;
  next.status = DeviceStatus::normal;
  next.user = shown;
  // Decided by comparing ids, so a query that names the signed-in user explicitly still counts as
  // his own devices.
  next.myDevices = shown && shown->id == current.user.id;
  // Only the signed-in user's own devices and those of an agent of his agency may be asked for;
  // any other user (or one the store lacks) shows an empty list.
  const std::int64_t agency = current.manager().id;
  // The test against 0 comes first so that two users without a parent are not taken for members of
  // one agency: 0 == 0 would otherwise match.
  next.allowed = next.myDevices || (shown && shown->parent.targetId() != 0 && shown->parent.targetId() == agency);
  if (!next.allowed) {
    emitState(std::move(next));
    co_return;
  }
  // From here on shown holds a user, because both ways of being allowed require one; that is why
  // it is dereferenced without another test.
  std::optional<std::string> agent;
  if (!next.myDevices || shown->parent.targetId() != 0) agent = shown->serverId.value_or(std::string());
  auto task = accounts.getDevices(std::move(agent));
  std::optional<std::vector<api::Device>> devices = co_await std::move(task);
  // A call that yields no value ends as an empty list, so the page looks the same as for a user
  // without devices.
  next.devices = std::move(devices).value_or(std::vector<api::Device>{});
  emitState(std::move(next));
}

std::optional<std::string> DeviceBloc::agentId() const {
  if (state().myDevices) return std::nullopt;
  return state().user ? state().user->serverId.value_or(std::string()) : std::string();
}

// The list changes only after the repository has confirmed the removal; a refused or failed call
// leaves the state as it was.
OwnedTask<> DeviceBloc::onRemove(DeviceRemoveEvent event) {
  // An empty id has to stop here: the search below reads a missing serverId as an empty string, so
  // it would match a device that has none.
  if (!state().allowed || event.serverId.empty()) co_return;
  auto task = repository_.accountRepository().removeDevice(agentId(), event.serverId);
  const bool removed = co_await std::move(task);
  if (!removed) co_return;
  // The state is copied after the await, not before, so that changes emitted while the call was
  // running are not overwritten.
  DeviceState next = state();
  next.status = DeviceStatus::normal;
  auto gone = std::find_if(next.devices.begin(), next.devices.end(),
                           [&](const api::Device& d) { return d.serverId.value_or(std::string()) == event.serverId; });
  // The device may have left the list during the wait; then there is nothing to erase and nothing
  // to emit.
  if (gone == next.devices.end()) co_return;
  next.devices.erase(gone);
  emitState(std::move(next));
}

namespace device_view {

const QString kMine = QStringLiteral("در صورت تایید حساب شما از روی دستگاه مورد نظر خارج می شود!");
const QString kTheirs = QStringLiteral("در صورت تایید حساب کاربر از روی دستگاه مورد نظر خارج می شود!");

// Own symbols for the platform codes: no maker's glyphs.
QString platformIcon(std::optional<std::int64_t> platform) {
  // A missing platform is read as 0 and falls to the default. 128 and 256 share one symbol and
  // differ only by the colour chosen in platformColor.
  switch (platform.value_or(0)) {
    case 64: return QStringLiteral("laptop");
    case 128:
    case 256: return QStringLiteral("cellphone");
    default: return QStringLiteral("account");
  }
}

QColor platformColor(std::optional<std::int64_t> platform) {
  switch (platform.value_or(0)) {
    case 128: return QColor(0x43, 0xA0, 0x47);  // green 600
    case 256: return QColor(Qt::black);
    default: return QColor(0x1E, 0x88, 0xE5);  // blue 600
  }
}

// A white symbol on a coloured disc.
class PlatformIcon : public QWidget {
 public:
  PlatformIcon(QString icon, QColor color, QWidget* parent = nullptr)
      : QWidget(parent), _icon(std::move(icon)), _color(std::move(color)) {
    setFixedSize(35, 35);
    // The icon name becomes part of the object name, so a card's platform sign can be told from
    // outside.
    setObjectName(QStringLiteral("deviceIcon_") + _icon);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_color);
    painter.drawEllipse(rect());
    // The inset of 8 on each side leaves a 19 by 19 square for the symbol within the 35 by 35
    // disc.
    FIcons::paint(painter, QRectF(rect()).adjusted(8, 8, -8, -8), _icon, Qt::white);
  }

 private:
  QString _icon;
  QColor _color;
};

QLabel* line(const std::optional<std::string>& text, int size, const QColor& color, bool bold = false) {
  QLabel* label = textLabel(QString::fromStdString(text.value_or(std::string())), size, color, nullptr,
                            bold ? QFont::Bold : QFont::Normal);
  // The page runs right to left, so direction and alignment are set here to keep app names, models
  // and addresses reading from the left.
  label->setLayoutDirection(Qt::LeftToRight);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Without this QLabel guesses the format, and a device name that looks like markup would be
  // rendered as such.
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace device_view

DevicePage::DevicePage(repository::ApplicationRepository& repository, const QString& query, QWidget* parent)
    : QWidget(parent), bloc_(makeBloc<DeviceBloc>(repository)) {
  setObjectName(QStringLiteral("page_device_list"));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  auto* content = new QWidget;
  list_ = new QVBoxLayout(content);
  list_->setContentsMargins(0, 5, 0, 5);
  list_->setSpacing(3);
  // This stretch stays the last item for the life of the page. It pushes the cards to the top, and
  // render relies on it when clearing and inserting.
  list_->addStretch(1);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("deviceList"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  scroll->setWidget(new CentredColumn(content));

  ScaffoldBody::Options body;
  body.title = QStringLiteral("دستگاه های ");
  body.pageIcon = QStringLiteral("devices");
  FScaffold::Options frame;
  frame.backgroundColor = FColors::secondaryBackground;
  auto* scaffoldBody = new ScaffoldBody(body, scroll);
  title_ = scaffoldBody->actionBar();
  layout->addWidget(new FScaffold(scaffoldBody, frame));
  // Subscribed before the first event is added, so that the state it leads to reaches render.
  bloc_->subscribe(this, [this](const DeviceState& s) { render(s); });
  // "{}" carries no user_id and so stands for the signed-in user's own devices.
  bloc_->add(DeviceInitialEvent{query.isEmpty() ? QStringLiteral("{}") : query});
}

DevicePage::~DevicePage() = default;

// Builds the whole list anew from the state; no card is kept or updated in place.
void DevicePage::render(const DeviceState& state) {
  const QString name = state.myDevices ? QStringLiteral("من")
                                       : QString::fromStdString(state.user ? state.user->fullName.value_or("") : "");
  static_cast<FActionBar*>(title_)->setTitle(QStringLiteral("دستگاه های ") + name);
  // Stops at one item, the stretch. takeAt hands over the layout item but a layout item does not
  // own its widget, so both are deleted.
  while (list_->count() > 1) {
    QLayoutItem* item = list_->takeAt(0);
    delete item->widget();
    delete item;
  }
  int row = 0;
  for (const api::Device& device : state.devices) {
    auto* card = new PressCard([] { return FColors::cardBg; }, 10);
    card->setObjectName(QLatin1String(cardName));
    card->setProperty("serverId", QString::fromStdString(device.serverId.value_or("")));
    card->setLayoutDirection(Qt::LeftToRight);
    auto* h = new QHBoxLayout(card);
    h->setContentsMargins(10, 10, 10, 10);
    h->setSpacing(10);
    h->addWidget(new device_view::PlatformIcon(device_view::platformIcon(device.platform), device_view::platformColor(device.platform)), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(10);
    QLabel* app = device_view::line(device.app, 20, FColors::primaryTextColor, true);
    app->setMinimumWidth(0);
    // With the Ignored policy and no minimum width, a long app name cannot force the card wider
    // than the page.
    app->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(app);
    column->addWidget(device_view::line(device.model, 16, FColors::primaryTextColor));
    column->addWidget(device_view::line(device.ip, 16, FColors::secondaryTextColor));
    QLabel* seen = textLabel(calendar::DateUtil::getDate(device.lastSeen), 12, FColors::secondaryTextColor);
    seen->setObjectName(QStringLiteral("deviceLastSeen"));
    seen->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    column->addWidget(seen);
    h->addLayout(column, 1);
    // Copied out because the handler runs long after render has returned, when the device
    // reference is no longer valid.
    const std::string id = device.serverId.value_or(std::string());
    card->onLongPress = [this, id] { confirmRemove(id); };
    // Inserting at row keeps the order of the state and leaves the stretch behind the cards: three
    // devices take places 0, 1 and 2, and the stretch moves to 3.
    list_->insertWidget(row++, card);
  }
}

void DevicePage::confirmRemove(const std::string& serverId) {
  ConfirmBottomSheet sheet;
  sheet.title = QStringLiteral("آیا مطمئن هستید؟");
  sheet.message = bloc_->state().myDevices ? device_view::kMine : device_view::kTheirs;
  sheet.animation = Utility::assetsRoot() + QStringLiteral("/lottie/anim_log_out.json");
  // The sheet may be confirmed after the page and its bloc are gone, so the handler holds a
  // guarded pointer and tests it.
  QPointer<DeviceBloc> bloc = bloc_.get();
  sheet.onConfirm = [bloc, serverId] {
    if (bloc) bloc->add(DeviceRemoveEvent{serverId});
  };
  sheet.show(this);
}

}  // namespace app

#include "app/file/list/widget/item_text.h"
#include "app/file/list/widget/file_widget.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QDateTime>
#include <QTimer>

#include <nlohmann/json.hpp>

#include "app/navigation/window_manager_taskbar.h"
#include "app/common/util/db_file_util.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/widget/f_network_image.h"
#include "app/common/widget/network_image_cache.h"
#include "calendar/date_util.h"
#include "local_database/entities/file_note.h"
#include "local_database/entities/user.h"
#include "local_database/enums/ad_status.h"
#include "local_database/util/util.h"
#include "app/file/details/model/file_details_open_model.h"
#include "app/file/list/state/file_list_bloc.h"
#include "app/file/list/widget/file_item_overlay.h"
#include "app/file/list/widget/file_item_style.h"
#include "local_database/entities/file_item_template.h"
#include "repository/application_repository.h"
#include "repository/file_repository.h"

namespace app {

namespace {

localdb::FilterModel modeFilter(const std::string& key, const std::string& value) {
  return localdb::FilterModel(key, localdb::FilterValueModel(value));
}

MenuModel entry(const QString& title, const QString& key, const QString& icon) {
  MenuModel model(title, std::nullopt, key);
  model.icon = icon;
  return model;
}

}  // namespace

FileWidget::FileWidget(repository::ApplicationRepository& repository, FileListBloc* bloc,
                       std::shared_ptr<const FileListState> state, localdb::FileModel model, int index,
                       QWidget* parent)
    : QWidget(parent), repository_(repository), bloc_(bloc), state_(std::move(state)), model_(std::move(model)),
      index_(index) {
  if (!state_) state_ = std::make_shared<const FileListState>();
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setLayoutDirection(Qt::RightToLeft);
  setCursor(Qt::PointingHandCursor);
  readRowFlag();
}

FileWidget::~FileWidget() {
  // A layer already closing carries a choice: it ends on its own and reports it, so that the
  // choice meets the item's absence (and says so) instead of vanishing.
  if (overlay_ && !overlay_->closing()) delete overlay_.data();
}

bool FileWidget::sameLook(const FileListState& a, const FileListState& b) {
  const auto userId = [](const FileListState& s) { return s.user ? s.user->user.id : std::int64_t(-1); };
  return a.status == b.status && a.pageType == b.pageType && a.userHasAgent == b.userHasAgent && userId(a) == userId(b);
}

void FileWidget::setInputs(std::shared_ptr<const FileListState> state, localdb::FileModel model, int index) {
  // The same record with the same marks on a page state that draws alike (a page appended,
  // the to-top flag) looks the same: the item takes the inputs without being drawn again.
  const bool unchanged = model.file() == model_.file() && model.isSelected() == model_.isSelected() &&
                         model.matchTag() == model_.matchTag() && (!state || sameLook(*state, *state_));
  if (state) state_ = std::move(state);
  // A list reuses its items for other files: the pictures of the last file go with it, so an
  // item holds the decoded pictures of one file at most.
  if (model.file() != model_.file() && model.file()->id != model_.file()->id) {
    pictures_.clear();
    loading_.clear();
    // The count waits for the new file's own time in view: a list scrolled through fast counts
    // none of the files that only passed by.
    if (matchTimer_) matchTimer_->stop();
  }
  model_ = std::move(model);
  index_ = index;
  const bool wasRow = isRow_;
  readRowFlag();
  checkMatchCount();
  if (!unchanged || wasRow != isRow_) update();
}

void FileWidget::readRowFlag() {
  bool templateRows = false;
  if (Statics::currentSettings)
    if (const auto itemTemplate = Statics::currentSettings->fileItemTemplate.target()) templateRows = itemTemplate->isRow;
  isRow_ = rowForm_ || (templateRows && canSeeInRow());
  // A card on a known ground paints every pixel of itself; a row leaves its ground as it is.
  setAttribute(Qt::WA_OpaquePaintEvent, ground_ && ground_->alpha() == 255 && !isRow_);
}

void FileWidget::setGround(std::optional<QColor> ground) {
  if (ground == ground_) return;
  ground_ = ground;
  readRowFlag();
  update();
}

FileListBloc* FileWidget::bloc() const { return bloc_.data(); }

bool FileWidget::recycled() const { return state_->status == FileListStatus::binMode || model_.file()->recycleBin; }

QList<MenuModel> FileWidget::matchMenuEntries() {
  return {entry(QStringLiteral("مشاهده جزئیات فایل"), QStringLiteral("view"), QStringLiteral("file")),
          entry(QStringLiteral("مناسب نیست"), QStringLiteral("notSuitable"), QStringLiteral("emoticon-sad")),
          entry(QStringLiteral("بازدید شد"), QStringLiteral("visited"), QStringLiteral("eye")),
          entry(QStringLiteral("بیعانه دریافت شد"), QStringLiteral("partPaid"), QStringLiteral("cash"))};
}

FileItemOverlay* FileWidget::overlay() const { return overlay_.data(); }

QPixmap FileWidget::inertCopy() {
  // The copy is shown over a blurred window, where the page's colour would make square
  // corners: it is drawn without its ground.
  const std::optional<QColor> ground = std::exchange(ground_, std::nullopt);
  readRowFlag();
  QPixmap copy = grab();
  ground_ = ground;
  readRowFlag();
  return copy;
}

QImage FileWidget::picture(const QString& url, QSize box) {
  if (url.isEmpty()) return {};
  if (auto found = pictures_.find(url); found != pictures_.end()) return found->second;
  if (loading_.insert(url).second) {
    QPointer<FileWidget> self = this;
    // A picture the cache holds comes back at once, while this paint asks for it: it is drawn
    // now, not in a second paint of the whole item.
    auto asking = std::make_shared<bool>(true);
    NetworkImageCache::instance().load(
        url, this,
        [self, url, asking](const QImage& image) {
          // Dropped when the item went on to another file meanwhile.
          if (!self || !self->loading_.count(url)) return;
          self->pictures_[url] = image;
          // No picture to be had draws as the wait for it did.
          if (!*asking && !image.isNull()) self->update();
        },
        box * devicePixelRatioF());
    *asking = false;
    if (auto found = pictures_.find(url); found != pictures_.end()) return found->second;
  }
  return {};
}

// --- drawing and clicks ---

void FileWidget::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRectF area = rect();
  // A card cut by the list's edge is asked for its part in view only (Qt clips the region to
  // the parents'): the rest is not drawn.
  exposed_ = QRectF(event->rect());
  if (!isRow_) {
    // The card: rounded, coloured by recycling, selection, match tag and label. Filled rather
    // than clipped to its outline: a rounded clip slows every later fill and text, and only the
    // picture reaches the corners (paintTop clips it alone).
    fileitem::fillRoundedRect(p, rect(), fileitem::itemRadius(),
                              fileitem::itemBackColor(recycled(), model_.isSelected(), model_.matchTag(),
                                                      int(model_.file()->label)),
                              testAttribute(Qt::WA_OpaquePaintEvent) ? ground_ : std::nullopt);
    p.setPen(Qt::NoPen);
  }
  paintContent(p, area);
}

QPainterPath FileWidget::cardOutline() const {
  const double radius = fileitem::itemRadius();
  QPainterPath outline;
  outline.addRoundedRect(QRectF(rect()), radius, radius);
  return outline;
}

void FileWidget::mousePressEvent(QMouseEvent* event) { event->accept(); }

void FileWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (!rect().contains(event->position().toPoint())) return;
  const QPoint at = event->globalPosition().toPoint();
  if (event->button() == Qt::RightButton) return onRightClick(at);
  if (event->button() != Qt::LeftButton) return;
  if (notesArea().contains(event->position())) return showFileNotes();
  onClick(at);
}

void FileWidget::contextMenuEvent(QContextMenuEvent* event) {
  // The mouse's right button is handled on its release; the menu key opens the menu at the
  // row's start.
  if (event->reason() != QContextMenuEvent::Keyboard) return event->ignore();
  event->accept();
  onRightClick(FileItemOverlay::menuKeyAnchor(this));
}

void FileWidget::onRightClick(QPoint at) {
  const FileListState& s = *state_;
  if (s.matchFile || s.multiSelectMode || s.status == FileListStatus::chatMode) return;
  emit contextMenuRequested();
  showContextMenu(at);
}

void FileWidget::onClick(QPoint at) {
  if (state_->matchFile) return showMatchMenu(at);
  if (state_->multiSelectMode) return changeSelection();
  showFilePreview();
}

void FileWidget::changeSelection() {
  if (bloc_) bloc_->add(FileListSelectionEvent{index_, !model_.isSelected()});
}

// --- the details page ---

FileDetailsOpenModel FileWidget::detailsOpenModel() const {
  const FileListState& s = *state_;
  const localdb::File& file = *model_.file();
  FileDetailsOpenModel open;
  if (s.status == FileListStatus::chatMode) {
    // One file alone: the first (only) file of the chat's state.
    open.currentId = -1;
    open.requiresAccessCheck = true;
    open.fileId = s.files.empty() ? file.id : s.files.front().file()->id;
    open.page = 1;
    return open;
  }
  std::vector<localdb::FilterModel> filters = s.filters;
  if (s.status == FileListStatus::binMode) filters.push_back(modeFilter("status.delete", "true"));
  if (s.status == FileListStatus::pinMode) filters.push_back(modeFilter("status.pin", "true"));
  if (s.label && *s.label > 0) filters.push_back(modeFilter("label", std::to_string(*s.label)));
  if (s.status == FileListStatus::isPrivateMode) {
    filters.push_back(modeFilter("status.is_private", "true"));
    filters.push_back(modeFilter("agent_id", s.agentId ? std::to_string(*s.agentId) : std::string()));
  }
  if (s.matchFile) filters = DbFileUtil::checkMatchFilters(filters);
  open.channelPage = false;
  open.currentId = file.id;
  open.currentIndex = index_;
  open.requiresAccessCheck = s.requiresAccessCheck;
  open.tradeType = s.tradeType;
  open.propertyType = s.propertyType;
  open.filters = std::move(filters);
  open.orderType = s.orderType;
  open.orderField = s.orderField;
  open.keyword = s.searchKeyword;
  open.page = s.page;
  open.pageType = s.pageType;
  if (s.matchFile) {
    open.matchTag = s.matchListTag;
    open.matchFileId = s.matchFile->file()->serverId.value_or(std::string());
  }
  open.folvanName = s.pageTitle;
  if (s.folvanColor) open.folvanColor = std::to_string(*s.folvanColor);
  return open;
}

void FileWidget::showFilePreview() {
  const FileListState& s = *state_;
  // The details name the window after the file once they are on top; the window takes the
  // binder's name back when they close.
  const QString params = detailsOpenModel().toJsonText();
  if (s.status == FileListStatus::chatMode) {
    Utility::pushPage(this, QStringLiteral("file_details"), {{QStringLiteral("params"), params}});
    return;
  }
  // The details page hands back the server id of a file it took out of the list.
  QPointer<FileListBloc> bloc = bloc_;
  pageResultCallback() = [bloc](const QVariant& result) {
    if (bloc && result.typeId() == QMetaType::QString)
      bloc->add(FileListRemoveEvent{result.toString().toStdString()});
  };
  QPointer<FileWidget> self = this;
  Utility::pushPage(this, QStringLiteral("file_details"), {{QStringLiteral("params"), params}},
                    [self](const QVariant& result) {
                      pageResultCallback() = nullptr;
                      if (result.typeId() == QMetaType::QString) return;
                      if (self) self->refresh();
                    });
}

// --- menus ---

FileItemOverlay* FileWidget::showMenu(QList<MenuModel> entries, int label,
                                      std::function<void(const QString&)> onClicked, std::optional<QPoint> at) {
  if (!isVisible() || !window()) return nullptr;
  QPointer<FileWidget> self = this;
  // A table row spans the window: beside it there is no room, so its menu opens at the pointer.
  overlay_ = FileItemOverlay::show(
      this, inertCopy(), std::move(entries), isRow_, label, std::move(onClicked),
      [self] {
        if (self) self->update();
      },
      isRow_ ? at : std::nullopt);
  return overlay_.data();
}

void FileWidget::showMatchMenu(QPoint at) {
  QPointer<FileWidget> self = this;
  showMenu(
      matchMenuEntries(), -1,
      [self](const QString& key) {
        if (self) self->onMatchMenuClicked(key);
      },
      at);
}

void FileWidget::onMatchMenuClicked(const QString& key) {
  if (key == QLatin1String("view")) return showFilePreview();
  localdb::MatchTagType tag = localdb::MatchTagType::unknown;
  if (key == QLatin1String("notSuitable")) tag = localdb::MatchTagType::notSuitable;
  if (key == QLatin1String("visited")) tag = localdb::MatchTagType::visited;
  if (key == QLatin1String("partPaid")) tag = localdb::MatchTagType::partPaid;
  if (bloc_) bloc_->add(FileListMatchTagEvent{model_, tag});
}

// --- notes ---

void FileWidget::showFileNotes() {
  QPointer<FileWidget> self = this;
  const auto open = [self] {
    if (!self) return;
    const nlohmann::ordered_json query{{"file_id", self->model_.file()->id}};
    Utility::pushPage(self, QStringLiteral("file_note"), {{QStringLiteral("query"), QString::fromStdString(query.dump())}},
                      [self](const QVariant&) {
                        if (self) self->refresh();
                      });
  };
  if (overlay_) {
    // After the overlay has gone.
    connect(overlay_.data(), &QObject::destroyed, this, open, Qt::SingleShotConnection);
    overlay_->dismiss();
    return;
  }
  open();
}

// --- refresh and matches ---

void FileWidget::refresh() {
  const repository::FileRepository files = repository_.fileRepository();
  std::optional<localdb::FileModel> stored = files.findByLocalId(model_.file()->id);
  if (!stored) return;
  stored->setSelected(model_.isSelected());
  const std::string serverId = stored->file()->serverId.value_or(std::string());
  bool listed = false;
  for (const auto& shown : state_->files)
    if (shown.file()->serverId.value_or(std::string()) == serverId) listed = true;
  if (listed && state_->matchFile)
    stored->setTag(state_->matchFile->file()->serverId.value_or(std::string()), repository_.folvanDatabase());
  model_ = std::move(*stored);
  // The page's list takes the stored copy through its state holder, which renders it again.
  if (listed && bloc_) bloc_->add(FileListRefreshItemEvent{serverId});
  checkMatchCount();
  update();
  emit refreshed();
}

void FileWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shownOnce_) return;
  shownOnce_ = true;
  checkMatchCount();
}

void FileWidget::checkMatchCount() {
  const localdb::File& file = *model_.file();
  if (!shownOnce_ || file.tradeType > 8 || state_->pageType == FileListPageType::match ||
      state_->status == FileListStatus::binMode || file.matchCount)
    return;
  if (!matchTimer_) {
    matchTimer_ = new QTimer(this);
    matchTimer_->setSingleShot(true);
    matchTimer_->setInterval(kMatchCountDelayMs);
    connect(matchTimer_, &QTimer::timeout, this, [this] {
      // An item scrolled away meanwhile costs no count.
      if (!isVisible() || model_.file()->matchCount) return;
      (void)repository_.fileRepository().getMatchCount(*model_.file());
      update();
      emit matchCountChecked();
    });
  }
  if (!matchTimer_->isActive()) matchTimer_->start();
}

}  // namespace app

// --- what the card and the row show ---

namespace app {

namespace {

const QColor kRed(0xF4, 0x43, 0x36);
const QColor kBlue(0x21, 0x96, 0xF3);

FileWidget::StatusElement gap() { return {}; }
FileWidget::StatusElement icon(const char* name, QRgb color) {
  return {FileWidget::StatusElement::Kind::icon, QString::fromLatin1(name), QColor::fromRgb(color)};
}

bool wholeAbove0(const std::string& text) {
  bool ok = false;
  const qlonglong value = QString::fromStdString(localdb::Util::fixNumbers(text)).trimmed().toLongLong(&ok);
  return ok && value > 0;
}

}  // namespace

std::vector<FileWidget::StatusElement> FileWidget::statusElements(const FileListState& state,
                                                                  const localdb::FileModel& model, bool rowForm) {
  const localdb::File& file = *model.file();
  const bool matchPage = state.pageType == FileListPageType::match;
  std::vector<StatusElement> out{gap(), {StatusElement::Kind::age, {}, {}}, gap()};
  if (matchPage && file.tradeType <= 8 && model.matchTag()) {
    // No gap follows the match tag.
    switch (*model.matchTag()) {
      case localdb::MatchTagType::notSuitable: out.push_back(icon("emoticon-sad", 0xF44336)); break;
      case localdb::MatchTagType::visited: out.push_back(icon("eye", 0xF44336)); break;
      case localdb::MatchTagType::partPaid: out.push_back(icon("cash", 0xF44336)); break;
      case localdb::MatchTagType::unknown: break;
    }
  }
  if (file.tradeType <= 8 && !matchPage && state.status != FileListStatus::binMode && file.matchCount &&
      *file.matchCount >= 1) {
    const bool request = file.tradeType >= 5 && file.tradeType <= 8;
    out.push_back(icon(request ? "attachment" : "clipboard-account", 0xF44336));
    if (!rowForm) out.push_back(gap());
  }
  const auto add = [&out](bool shown, const char* name, QRgb color) {
    if (!shown) return;
    out.push_back(icon(name, color));
    out.push_back(gap());
  };
  add(model.isBuildTakingPart(), "account-hard-hat", 0x673AB7);
  add(model.isRentChangeable(), "sync", 0xFF9800);
  add(model.isChangeable(), "swap-vertical", 0xFF9800);
  add(model.isDocumented(), "book", 0x4CAF50);
  add(state.user && model.isPinned(state.user->user.serverId.value_or(std::string())), "pin", 0xF44336);
  add(file.isPrivate, "file-lock", 0x00695C);
  add(file.adStatus == localdb::AdStatus::published, "television-classic", 0x1565C0);
  add(wholeAbove0(model.getAttribute("num_parking", "info")), "parking", 0x1565C0);
  // The last has no gap after it.
  if (model.hasToggle("250", "joints").value_or(false)) out.push_back(icon("elevator-passenger", 0x6D4C41));
  return out;
}

namespace {

// A text that holds for every time of one local day, [start, end).
struct KeptItemDay {
  std::int64_t start = 0;
  std::int64_t end = 0;
  QString text;
};

// The local day around `time` and `text`, or nothing where the day's bounds cannot be had (a
// day that starts past its midnight, by a clock change).
std::optional<KeptItemDay> itemDayAround(std::int64_t time, QString text) {
  const QDate day = QDateTime::fromMSecsSinceEpoch(time, Qt::LocalTime).date();
  const QDateTime start(day, QTime(0, 0), Qt::LocalTime);
  const QDateTime end(day.addDays(1), QTime(0, 0), Qt::LocalTime);
  if (!start.isValid() || !end.isValid()) return std::nullopt;
  KeptItemDay kept{start.toMSecsSinceEpoch(), end.toMSecsSinceEpoch(), std::move(text)};
  if (time < kept.start || time >= kept.end) return std::nullopt;
  return kept;
}

}  // namespace

int FileWidget::buildingAge(const localdb::FileModel& model) {
  bool ok = false;
  const int year = QString::fromStdString(localdb::Util::fixNumbers(model.getBuildYear())).trimmed().toInt(&ok);
  if (!ok) return 0;
  // This year, kept until the day ends.
  static std::optional<KeptItemDay> thisYear;
  const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
  if (!thisYear || now < thisYear->start || now >= thisYear->end) {
    const auto jalali = calendar::DateUtil::getJalaliYear(now);
    thisYear = itemDayAround(now, QString::number(jalali));
    if (!thisYear) return int(jalali) - year;
  }
  return thisYear->text.toInt() - year;
}

QString FileWidget::dateText(std::optional<std::int64_t> time) {
  if (!time) return {};
  // The last few days asked for: a list in date order asks for one day after another.
  static std::vector<KeptItemDay> kept;
  constexpr std::size_t kDays = 16;
  for (const KeptItemDay& day : kept)
    if (*time >= day.start && *time < day.end) return day.text;
  QString text = calendar::DateUtil::getDate(time);
  if (auto day = itemDayAround(*time, text)) {
    if (kept.size() == kDays) kept.erase(kept.begin());
    kept.push_back(std::move(*day));
  }
  return text;
}

std::pair<QString, QString> FileWidget::priceTitles(std::int64_t tradeType) {
  const auto [part, whole] = localdb::FileModel::priceTitles(tradeType);
  return {QString::fromStdString(part), QString::fromStdString(whole)};
}

bool FileWidget::showsRooms(std::int64_t propertyType) {
  static const std::set<std::int64_t> withRooms{50, 51, 52, 54, 56, 57, 59};
  return withRooms.count(propertyType) > 0;
}

QString FileWidget::withCommas(const std::string& value) {
  return QString::fromStdString(localdb::Util::putComma(std::nullopt, value));
}

std::vector<FileWidget::Fact> FileWidget::baseFacts(const localdb::FileModel& model) {
  const std::int64_t type = model.file()->propertyType;
  std::vector<Fact> facts;
  const QString length = QString::fromStdString(model.getLength());
  // A partnership request has no length of its own.
  if (!length.isEmpty() && model.file()->tradeType != 7) facts.push_back({length, QStringLiteral("متری"), true});
  const QString room = QString::fromStdString(model.getRoom());
  if (showsRooms(type) && !room.isEmpty())
    facts.push_back({room, type == 54 ? QStringLiteral("اتاق") : QStringLiteral("خواب"), true});
  const QString floor = QString::fromStdString(model.getFloor());
  if (model.hasFloor() && !floor.isEmpty()) facts.push_back({QStringLiteral("طبقه"), floor, false});
  return facts;
}

bool FileWidget::canSeeAddress() const { return state_->user && state_->user->canSeeFileAddress(*model_.file()); }

QString FileWidget::registrarName() const {
  if (const auto agent = model_.file()->agent.target()) return QString::fromStdString(agent->fullName.value_or(""));
  return QStringLiteral("مدیر");
}

QString FileWidget::customerPlaceText() const {
  const QString name = QString::fromStdString(model_.getCustomerName());
  if (name.isEmpty()) return {};
  return canSeeAddress() ? name : QStringLiteral("نام و نام خانوادگی مشتری");
}

double FileWidget::statusWidth(const std::vector<StatusElement>& elements, double radius) {
  double width = 0;
  for (const auto& e : elements) width += e.kind == StatusElement::Kind::gap ? 3 : 2 * radius;
  return width;
}

void FileWidget::paintStatusElements(QPainter& p, const std::vector<StatusElement>& elements, QPointF leftCentre,
                                     double radius, double iconSize) const {
  double x = leftCentre.x();
  for (const auto& e : elements) {
    if (e.kind == StatusElement::Kind::gap) {
      x += 3;
      continue;
    }
    const QRectF circle(x, leftCentre.y() - radius, 2 * radius, 2 * radius);
    p.setPen(Qt::NoPen);
    p.setBrush(FColors::primaryBackground);
    p.drawEllipse(circle);
    if (e.kind == StatusElement::Kind::age) {
      p.setPen(FColors::cardTitle);
      p.setFont(appFont(int(radius)));
      itemtext::draw(p, circle, Qt::AlignCenter, QString::number(buildingAge(model_)));
    } else {
      const QRectF glyph(circle.center().x() - iconSize / 2, circle.center().y() - iconSize / 2, iconSize, iconSize);
      FIcons::paint(p, glyph, e.icon, e.color);
    }
    x += 2 * radius;
  }
}

void FileWidget::paintCustomer(QPainter& p, const QRectF& box, int pixelSize) const {
  const QString text = customerPlaceText();
  if (text.isEmpty()) return;
  const QFont font = appFont(pixelSize);
  if (canSeeAddress()) {
    p.setFont(font);
    p.setPen(FColors::cardTitle);
    itemtext::draw(p, box, Qt::AlignCenter | Qt::TextSingleLine,
               itemtext::elided(font, text, int(box.width())));
    return;
  }
  // Smeared beyond reading: drawn into a picture and blurred.
  const qreal ratio = devicePixelRatioF();
  QImage image((box.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  {
    QPainter ip(&image);
    ip.setRenderHint(QPainter::TextAntialiasing);
    ip.setFont(font);
    ip.setPen(fileitem::itemSecretTextColor());
    ip.drawText(QRectF(QPointF(0, 0), box.size()), Qt::AlignCenter | Qt::TextSingleLine, text);
  }
  QImage smeared = blurImage(image, 6 * ratio);
  smeared.setDevicePixelRatio(ratio);
  p.drawImage(box.topLeft(), smeared);
}

void FileWidget::paintNotSeenDot(QPainter& p, QPointF centre) const {
  p.setPen(Qt::NoPen);
  p.setBrush(FColors::primaryBackground);
  p.drawEllipse(centre, 6, 6);
  p.setBrush(kRed);
  p.drawEllipse(centre, 4, 4);
}

void FileWidget::paintAvatar(QPainter& p, const QRectF& box, const QString& url) {
  p.setPen(Qt::NoPen);
  p.setBrush(FColors::primaryBackground);
  p.drawEllipse(box);
  const QRectF inner = box.adjusted(0.5, 0.5, -0.5, -0.5);
  const QImage image = picture(url.isEmpty() ? FNetworkImage::defaultAvatarUrl() : url, inner.size().toSize());
  if (image.isNull()) {
    FIcons::paint(p, inner, QString::fromLatin1(FNetworkImage::avatarIcon), FNetworkImage::avatarIconColor());
    return;
  }
  p.save();
  QPainterPath circle;
  circle.addEllipse(inner);
  p.setClipPath(circle, Qt::IntersectClip);
  const QSizeF scaled = QSizeF(image.size()).scaled(inner.size(), Qt::KeepAspectRatioByExpanding);
  p.drawImage(QRectF(inner.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), image);
  p.restore();
}

void FileWidget::paintNotes(QPainter& p, const QRectF& box, bool centreCount) {
  const localdb::File& file = *model_.file();
  if (!model_.hasActivity()) {
    // Right to left: the icon, a gap of 5, the text; the chevron at the left end.
    const QRectF glyph(box.right() - 18, box.center().y() - 9, 18, 18);
    FIcons::paint(p, glyph, QStringLiteral("message-bulleted"), kBlue);
    p.setFont(appFont(16));
    p.setPen(kBlue);
    itemtext::draw(p, QRectF(box.left() + 16, box.top(), box.width() - 16 - 23, box.height()),
               Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, QStringLiteral("یادداشت جدید"));
    FIcons::paint(p, QRectF(box.left(), box.center().y() - 8, 16, 16), QStringLiteral("chevron-left"), kBlue);
    return;
  }
  // The first note of each distinct writer, in stored order; at most three pictures.
  std::vector<std::shared_ptr<localdb::User>> writers;
  std::set<std::int64_t> seen;
  for (const auto& note : file.notes) {
    const auto writer = note.user.target();
    const std::int64_t id = writer ? writer->id : 0;
    if (!seen.insert(id).second) continue;
    writers.push_back(writer);
  }
  const int shown = int(std::min<std::size_t>(writers.size(), 3));
  for (int i = shown - 1; i >= 0; --i) {
    const QRectF face(box.right() - 22 - 12 * i, box.center().y() - 11, 22, 22);
    paintAvatar(p, face, writers[i] ? QString::fromStdString(writers[i]->image.value_or("")) : QString());
  }
  const double countRight = shown >= 3 ? 56 : shown == 2 ? 44 : 32;
  p.setFont(appFont(14));
  p.setPen(kBlue);
  const QRectF text(box.left() + 18, centreCount ? box.top() : box.top() + 5, box.width() - 18 - countRight,
                    centreCount ? box.height() : box.height() - 5);
  itemtext::draw(p, text, Qt::AlignAbsolute | Qt::AlignRight | (centreCount ? Qt::AlignVCenter : Qt::AlignTop) | Qt::TextSingleLine,
             QStringLiteral("%1 یادداشت").arg(file.notes.size()));
  FIcons::paint(p, QRectF(box.left(), box.center().y() - 9, 18, 18), QStringLiteral("chevron-left"), kBlue);
}

}  // namespace app

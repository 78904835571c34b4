#include "app/file/list/view/file_list_body.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "app/navigation/window_manager_taskbar.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/material_colors.h"
#include "app/file/list/state/file_list_bloc.h"
#include "app/file/list/widget/file_item_normal.h"
#include "app/file/list/widget/file_item_row_desktop.h"
#include "local_database/entities/file.h"
#include "repository/application_repository.h"
#include "repository/file_repository.h"
#include "common/widget/kit_paint.h"
#include "repository/folvan_repository.h"

namespace app {

namespace {

// The table's header: one white centred text per column, sharing the width by weight, laid out
// from the right as the rows are.
class HeaderRow : public QWidget {
 public:
  explicit HeaderRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fileListHeader"));
    setFixedHeight(FileListBody::kHeaderHeight);
  }
  void setColumns(std::vector<FileListBody::Column> columns) {
    if (columns == columns_) return;
    columns_ = std::move(columns);
    QStringList texts;
    for (const auto& column : columns_) texts << column.text;
    setAccessibleName(texts.join(QLatin1Char('|')));
    update();
  }
  // The columns stand over the rows' cells.
  void setSpan(int left, int width) {
    if (left == spanLeft_ && width == spanWidth_) return;
    spanLeft_ = left;
    spanWidth_ = width;
    update();
  }
  std::vector<QRectF> cells() const {
    std::vector<QRectF> out;
    int total = 0;
    for (const auto& column : columns_) total += column.weight;
    if (total == 0) return out;
    const double span = spanWidth_ > 0 ? spanWidth_ : width();
    double right = spanWidth_ > 0 ? spanLeft_ + spanWidth_ : width();
    for (const auto& column : columns_) {
      const double w = span * double(column.weight) / total;
      out.emplace_back(right - w, 0, w, height());
      right -= w;
    }
    return out;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), materialColor(MaterialSwatch::blue, 700));
    p.setPen(Qt::white);
    p.setFont(appFont(14));
    const auto rects = cells();
    for (std::size_t i = 0; i < rects.size(); ++i) p.drawText(rects[i], Qt::AlignCenter, columns_[i].text);
  }

 private:
  std::vector<FileListBody::Column> columns_;
  int spanLeft_ = 0;
  int spanWidth_ = 0;
};

// The picture of the list that was replaced, scaled up and faded out over the new one.
class SwitchCover : public QWidget {
 public:
  SwitchCover(QWidget* parent, const QPixmap* picture) : QWidget(parent), picture_(picture) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  double progress = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (picture_->isNull()) return;
    QPainter p(this);
    p.setOpacity(1 - progress);
    const double scale = 1 + 0.1 * progress;
    const QSizeF size = QSizeF(rect().size()) * scale;
    const QRectF target(QPointF(width() - size.width(), height() - size.height()) / 2, size);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(target, *picture_, picture_->rect());
  }

 private:
  const QPixmap* picture_;
};

std::string lastServerId(const FileList& files) {
  return files.empty() ? std::string() : files.serverIdAt(files.size() - 1);
}

}  // namespace

bool FileListBody::animate = true;

FileListBody::FileListBody(repository::ApplicationRepository& repository, FileListBloc* bloc, QWidget* parent)
    : QAbstractScrollArea(parent),
      repository_(repository),
      bloc_(bloc),
      loader_(std::make_shared<const FileList::Loader>([&repository](const std::vector<std::int64_t>& ids) {
        return repository.fileRepository().findByLocalIds(ids);
      })) {
  setObjectName(QStringLiteral("fileListBody"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setAutoFillBackground(false);
  viewport()->setLayoutDirection(Qt::RightToLeft);
  verticalScrollBar()->setSingleStep(60);
  kit::styleNeutralScrollBar(verticalScrollBar());
  header_ = new HeaderRow(this);
  header_->hide();
  switchCover_ = new SwitchCover(viewport(), &before_);
  switchCover_->hide();
  switch_ = new QVariantAnimation(this);
  switch_->setStartValue(0.0);
  switch_->setEndValue(1.0);
  switch_->setDuration(kSwitchMs);
  connect(switch_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    static_cast<SwitchCover*>(switchCover_)->progress = value.toDouble();
    switchCover_->update();
  });
  connect(switch_, &QVariantAnimation::finished, this, [this] {
    switchCover_->hide();
    before_ = QPixmap();
  });
  if (bloc_) bloc_->setScroller([this](double offset) { jumpTo(offset); });
  // A changed look (cards or rows, sizes, colours) shows at once in an open list.
  connect(&GlobalRefreshNotifier::instance(), &GlobalRefreshNotifier::refresh, this, [this] {
    isRow_ = DbFileUtil::rowTemplate();
    layOut();
    placeItems();
    for (const auto& [index, item] : shown_) item->update();
    viewport()->update();
  });
}

FileListBody::~FileListBody() {
  if (bloc_) bloc_->setScroller({});
}

void FileListBody::setItemGround(std::optional<QColor> ground) {
  if (ground == ground_) return;
  ground_ = ground;
  for (const auto& [index, item] : shown_) item->setGround(ground_);
  for (FileWidget* item : spare_) item->setGround(ground_);
}

const FileList& FileListBody::files() const {
  static const FileList none;
  if (own_) return *own_;
  return state_ ? state_->files : none;
}

std::vector<FileListBody::Column> FileListBody::headerColumns(std::optional<std::int64_t> tradeType,
                                                              std::optional<std::int64_t> propertyType) {
  std::vector<Column> columns;
  for (const auto& cell : FileItemRowDesktop::columns(tradeType, propertyType)) {
    // The prices of a page of every trade have no title of their own: one "قیمت" spans both, and
    // each row names its amounts.
    if (cell.name == QLatin1String("wholePrice") && cell.title.isEmpty() && !columns.empty() &&
        columns.back().text == QStringLiteral("قیمت")) {
      columns.back().weight += cell.weight;
      continue;
    }
    const bool untitledPrice = cell.name == QLatin1String("partPrice") && cell.title.isEmpty() &&
                               (!tradeType || *tradeType <= 0);
    columns.push_back({untitledPrice ? QStringLiteral("قیمت") : cell.title, cell.weight});
  }
  return columns;
}

void FileListBody::setState(std::shared_ptr<const FileListState> state,
                            std::optional<std::vector<localdb::FileModel>> files, std::optional<int> key) {
  if (!state) return;
  const FileList& before = this->files();
  std::optional<FileList> own;
  if (files) own = FileList(std::move(*files));
  const FileList& after = own ? *own : state->files;
  const bool sameList = before.size() == after.size() && !after.empty() && lastServerId(before) == lastServerId(after);
  const bool replay = state->refreshList && !sameList && state_;
  const bool keyChanged = key && *key != lastKey_;
  const bool freshStart = !state_ || state->scrollGeneration != generation_ || keyChanged;

  const bool switching = replay || keyChanged;
  // The old list stays on screen a moment, giving way to the new one.
  if (switching && animate && isVisible()) before_ = viewport()->grab();
  state_ = std::move(state);
  own_ = std::move(own);
  if (key) lastKey_ = *key;
  if (replay) ++lastKey_;
  generation_ = state_->scrollGeneration;
  isRow_ = DbFileUtil::rowTemplate();
  // Shown items see the new state; their files are given again below where they changed.
  givenState_ = nullptr;
  layOut();
  if (freshStart) jumpTo(0);
  placeItems();
  if (switching) {
    ++switches_;
    if (!before_.isNull()) startSwitch();
  }
}

void FileListBody::startSwitch() {
  switchCover_->setGeometry(viewport()->rect());
  switchCover_->raise();
  switchCover_->show();
  switch_->stop();
  switch_->start();
}

bool FileListBody::switching() const { return !switchCover_->isHidden(); }

double FileListBody::offset() const { return verticalScrollBar()->value(); }

double FileListBody::maximumOffset() const { return verticalScrollBar()->maximum(); }

void FileListBody::jumpTo(double offset) {
  // A jump to where the list already is moves nothing and reports nothing.
  verticalScrollBar()->setValue(int(std::lround(offset)));
}

FileWidget* FileListBody::itemAt(int index) const {
  const auto found = shown_.find(index);
  return found == shown_.end() ? nullptr : found->second;
}

void FileListBody::layOut() {
  // Measured on the page's own width, which is the window's in every kind of page; without a
  // width yet nothing is laid out.
  const double pageWidth = QAbstractScrollArea::width();
  info_ = pageWidth > 0 ? DbFileUtil::fileItemInfo(pageWidth, isRow_) : FileItemInfo{};
  if (isRow_ && state_) static_cast<HeaderRow*>(header_)->setColumns(headerColumns(state_->tradeType, state_->propertyType));
  header_->setVisible(isRow_);
  setViewportMargins(0, isRow_ ? kHeaderHeight : 0, 0, 0);
  header_->setGeometry(0, 0, QAbstractScrollArea::width(), kHeaderHeight);
  placeHeaderColumns();
  if (builtRow_ != isRow_) {
    // Cards and rows are different widgets: a change of form starts the pool over.
    for (auto& [index, item] : shown_) delete item;
    for (FileWidget* item : spare_) delete item;
    shown_.clear();
    spare_.clear();
    givenId_.clear();
    builtRow_ = isRow_;
  }
  const std::size_t count = files().size();
  const int span = std::max(1, info_.rowCount);
  const std::int64_t lines = (std::int64_t(count) + span - 1) / span;
  const double content = info_.rowCount > 0 ? lines * info_.height : 0;
  QScrollBar* bar = verticalScrollBar();
  bar->setPageStep(std::max(1, viewport()->height()));
  bar->setRange(0, std::max(0, int(std::ceil(content)) - viewport()->height()));
}

FileWidget* FileListBody::takeItem() {
  if (!spare_.empty()) {
    FileWidget* item = spare_.back();
    spare_.pop_back();
    return item;
  }
  FileWidget* item = nullptr;
  if (isRow_) item = new FileItemRowDesktop(repository_, bloc_, state_, files().front(), 0, viewport());
  else item = new FileItemNormal(repository_, bloc_, state_, files().front(), 0, viewport());
  connect(item, &FileWidget::contextMenuRequested, this, [this, item] { emit contextMenuRequested(item); });
  item->setGround(ground_);
  return item;
}

void FileListBody::placeItems() {
  const FileList& list = files();
  const int span = info_.rowCount;
  int first = 0;
  int last = -1;
  if (span > 0 && info_.height > 0 && !list.empty()) {
    const double top = offset();
    const int firstLine = std::max(0, int(top / info_.height) - 1);
    const int lastLine = int((top + viewport()->height()) / info_.height) + 1;
    first = firstLine * span;
    last = std::min(int(list.size()) - 1, (lastLine + 1) * span - 1);
  }
  // Items that left the range show the files that came into it, staying shown (hiding and
  // showing a widget costs more than moving it); those left over wait, hidden.
  std::vector<FileWidget*> leaving;
  for (auto it = shown_.begin(); it != shown_.end();) {
    if (it->first < first || it->first > last) {
      leaving.push_back(it->second);
      givenId_.erase(it->first);
      it = shown_.erase(it);
    } else {
      ++it;
    }
  }
  const double columnWidth = span > 0 ? double(viewport()->width()) / span : 0;
  const int gap = isRow_ ? 0 : kCardGap;
  for (int i = first; i <= last; ++i) {
    const localdb::FileModel& model = list[std::size_t(i)];
    FileWidget*& item = shown_[i];
    const bool fresh = item == nullptr;
    if (fresh && !leaving.empty()) {
      item = leaving.back();
      leaving.pop_back();
    } else if (fresh) {
      item = takeItem();
    }
    const std::int64_t id = model.file()->id;
    const auto given = givenId_.find(i);
    // An item keeps what it shows while its file and the page state are the same.
    if (fresh || given == givenId_.end() || given->second != id || givenState_ != state_.get() ||
        item->model().isSelected() != model.isSelected() || item->model().matchTag() != model.matchTag()) {
      item->setInputs(state_, model, i);
      givenId_[i] = id;
    }
    const int line = i / span;
    const int column = i % span;
    // Right to left: the first item of a line stands at its right end.
    const double right = viewport()->width() - column * columnWidth;
    const QRectF cell(right - columnWidth, line * info_.height - offset(), columnWidth, info_.height);
    item->setGeometry(cell.adjusted(gap, gap, -gap, -gap).toAlignedRect());
    if (item->isHidden()) item->show();
  }
  for (FileWidget* item : leaving) {
    item->hide();
    spare_.push_back(item);
  }
  givenState_ = state_.get();
  peak_ = std::max(peak_, itemWidgetCount());
  // A long list keeps the records of the files around the view only; the rest are read again
  // by id when they come near it.
  if (last >= first) list.dropFar(std::size_t(first), std::size_t(last), kKeptNear, loader_);
  if (switchCover_->isVisible()) switchCover_->raise();
}

void FileListBody::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  layOut();
  placeItems();
  switchCover_->setGeometry(viewport()->rect());
}

void FileListBody::scrollContentsBy(int, int) {
  placeItems();
  onScrolled();
}

std::vector<QRectF> FileListBody::headerCells() const {
  std::vector<QRectF> out = static_cast<const HeaderRow*>(header_)->cells();
  for (QRectF& cell : out) cell.translate(header_->pos());
  return out;
}

void FileListBody::placeHeaderColumns() {
  // Over the rows' cells: the rows leave the scroll bar aside, and their label stripe.
  static_cast<HeaderRow*>(header_)->setSpan(viewport()->x(), viewport()->width() - FileItemRowDesktop::kStripe);
}

bool FileListBody::viewportEvent(QEvent* event) {
  // The viewport draws nothing of its own: the page's colour shows between the cards.
  if (event->type() == QEvent::Paint) return true;
  // A scroll bar come or gone narrows or widens the rows: the header's columns follow.
  if (event->type() == QEvent::Resize || event->type() == QEvent::Move) placeHeaderColumns();
  return QAbstractScrollArea::viewportEvent(event);
}

void FileListBody::onScrolled() {
  if (!state_ || !bloc_) return;
  const double now = offset();
  if (state_->pageType == FileListPageType::folvan && info_.height > 0 &&
      (std::abs(now - savedOffset_) > info_.height / 2 || now == 0)) {
    savedOffset_ = now;
    repository_.folvanRepository().saveScrollPosition(state_->folvanId.value_or(0), now);
  }
  // The state holder's answer arrives as a new state; until then the same flag is not sent again.
  if (now > kEdge && !state_->scrolled) bloc_->add(FileListScrolledChangedEvent{true});
  else if (now < kEdge && state_->scrolled) bloc_->add(FileListScrolledChangedEvent{false});
  const double rest = std::max(0.0, maximumOffset() - now);
  if (rest < kEdge && state_->loadMore) bloc_->add(FileListLoadMoreEvent{});
}

}  // namespace app

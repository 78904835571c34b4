#pragma once

#include <QAbstractScrollArea>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/common/common_export.h"
#include "app/common/util/db_file_util.h"
#include "app/file/list/state/file_list_state.h"

class QVariantAnimation;

namespace repository {
class ApplicationRepository;
}

namespace app {

class FileListBloc;
class FileWidget;

// The scrolling body of every file list page: the page's files as a grid of cards or as table
// rows under a header row. It is lazy: only the items in view and a row either side exist as
// widgets, and they are reused as the list scrolls, so a list of any length costs the same
// few widgets; a page appended at the end touches none of the items shown.
//
// Scrolling is reported to the state holder: near the end it asks for the next page, beyond
// 300 px for the to-top control, and on a binder page the offset is stored once it moved by
// half an item. A list replaced by another (a new first page, another match tab) plays a short
// switch animation, unless it only reloaded the same files.
class FOLVAN_APP_EXPORT FileListBody : public QAbstractScrollArea {
  Q_OBJECT

 public:
  static constexpr int kHeaderHeight = 32;
  static constexpr int kSwitchMs = 400;
  // Distance from the end at which the next page is asked for, and beyond which the to-top
  // control shows.
  static constexpr double kEdge = 300;
  // Space between neighbouring cards.
  static constexpr int kCardGap = 4;
  // Files either side of the view whose records are kept; the pages beyond are dropped.
  static constexpr std::size_t kKeptNear = 300;
  // Off for pictures: a replaced list shows the new one at once.
  static bool animate;

  FileListBody(repository::ApplicationRepository& repository, FileListBloc* bloc, QWidget* parent = nullptr);
  ~FileListBody() override;

  // A new state of the page; `files` replaces the state's files (a match tab shows only its
  // own) and `key` names the list shown (a new key plays the switch animation).
  void setState(std::shared_ptr<const FileListState> state, std::optional<std::vector<localdb::FileModel>> files = {},
                std::optional<int> key = {});

  // The plain colour under the list (the page's), which its cards paint their corners in.
  void setItemGround(std::optional<QColor> ground);

  const FileList& files() const;
  bool isRow() const { return isRow_; }
  int lastKey() const { return lastKey_; }
  // How often the switch animation started.
  int switches() const { return switches_; }
  // Whether the switch animation is still fading the earlier list out.
  bool switching() const;
  FileItemInfo itemInfo() const { return info_; }
  double offset() const;
  void jumpTo(double offset);
  double maximumOffset() const;

  // The item widgets that exist, shown or kept for reuse; and the most that ever existed.
  int itemWidgetCount() const { return int(shown_.size() + spare_.size()); }
  int peakItemWidgets() const { return peak_; }
  // The item showing file `index`, or nullptr when it is not laid out.
  FileWidget* itemAt(int index) const;
  // The shown items by file index.
  const std::map<int, FileWidget*>& shownItems() const { return shown_; }
  QWidget* header() const { return header_; }

  // The header row's columns for a trade and property type: the text and its share of the width.
  struct Column {
    QString text;
    int weight = 1;
    bool operator==(const Column&) const = default;
  };
  static std::vector<Column> headerColumns(std::optional<std::int64_t> tradeType,
                                           std::optional<std::int64_t> propertyType);
  // Where the header's columns stand, in order, in the body's coordinates (table mode).
  std::vector<QRectF> headerCells() const;

 signals:
  // An item asked for its context menu.
  void contextMenuRequested(app::FileWidget* item);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void layOut();
  void placeHeaderColumns();
  void placeItems();
  void onScrolled();
  FileWidget* takeItem();
  void startSwitch();

  repository::ApplicationRepository& repository_;
  QPointer<FileListBloc> bloc_;
  std::shared_ptr<const FileListState> state_;
  std::optional<FileList> own_;
  // Reads the records of pages far from view again, once they were dropped.
  std::shared_ptr<const FileList::Loader> loader_;
  std::map<int, FileWidget*> shown_;
  std::vector<FileWidget*> spare_;
  // What the shown items were last given, so that an unchanged item is left alone.
  std::map<int, std::int64_t> givenId_;
  const FileListState* givenState_ = nullptr;
  int peak_ = 0;
  bool isRow_ = false;
  bool builtRow_ = false;
  FileItemInfo info_;
  int lastKey_ = 5;
  int switches_ = 0;
  std::uint64_t generation_ = 0;
  double savedOffset_ = 0;
  std::optional<QColor> ground_;
  QWidget* header_ = nullptr;
  QWidget* switchCover_ = nullptr;
  QPixmap before_;
  QVariantAnimation* switch_ = nullptr;
};

}  // namespace app

#pragma once

#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "app/common/common_export.h"
#include "app/common/widget/menu_model.h"
#include "app/file/list/state/file_list_state.h"
#include "local_database/models/file_model.h"

class QTimer;

namespace repository {
class ApplicationRepository;
}

namespace app {

class FileListBloc;
class FileItemOverlay;
struct FileDetailsOpenModel;

// One file of a list, shared by the card and the row: one widget that paints its content
// (the list keeps only the visible items alive, so no child widget per fact or icon). It reads
// the page's list state and its file, and acts on the page's state holder:
//  - a click opens the details page, toggles the selection, or shows the match menu, by the
//    page's mode; a click on the notes area opens the file's notes;
//  - a right click opens the file's context menu (`showContextMenu`) and reports it
//    (`contextMenuRequested`); never on a match page, in a selection or in a chat message;
//  - it reads its file again when the details or notes page closes;
//  - it counts the file's matches once, 1500 ms after it first shows, for the has-matches mark.
// `bloc` may be null (a chat message's one-file state): no event is then sent.
class FOLVAN_APP_EXPORT FileWidget : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMatchCountDelayMs = 1500;

  FileWidget(repository::ApplicationRepository& repository, FileListBloc* bloc,
             std::shared_ptr<const FileListState> state, localdb::FileModel model, int index,
             QWidget* parent = nullptr);
  ~FileWidget() override;

  // The colour the item stands on, when one plain colour lies under it (a list's page): the
  // card then paints its corners in it and is opaque, so that what lies under it is not
  // painted first. Without one the corners are left to what is under them.
  void setGround(std::optional<QColor> ground);

  // The item shown again with new inputs; drawn again only when they change what it shows.
  void setInputs(std::shared_ptr<const FileListState> state, localdb::FileModel model, int index);

  const localdb::FileModel& model() const { return model_; }
  const FileListState& listState() const { return *state_; }
  const std::shared_ptr<const FileListState>& sharedListState() const { return state_; }
  repository::ApplicationRepository& repository() const { return repository_; }
  // The page's state holder; null in a chat message or once the page closed.
  FileListBloc* bloc() const;
  int index() const { return index_; }
  // Drawn as a table row: the item template asks for rows and this page may show them.
  bool isRow() const { return isRow_; }
  // Every page may show rows here.
  bool canSeeInRow() const { return true; }
  // The page is the recycle bin or the file is recycled.
  bool recycled() const;

  // Two page states draw an item alike (mode, page kind, user).
  static bool sameLook(const FileListState& a, const FileListState& b);
  // The four entries of the match menu.
  static QList<MenuModel> matchMenuEntries();
  // The details page's argument for this item.
  FileDetailsOpenModel detailsOpenModel() const;
  // Opens the file's notes (closing the overlay first); the item reads its file again after.
  void showFileNotes();
  // Shows `entries` beside the item over the blurred window; `label` -1 shows no label row.
  // A table row's menu opens at `at` (screen coordinates: the pointer) when given.
  // Nothing when the item is not on screen.
  FileItemOverlay* showMenu(QList<MenuModel> entries, int label, std::function<void(const QString&)> onClicked,
                            std::optional<QPoint> at = std::nullopt);
  // The file's context menu with its label row beside the item (a table row's at `at`); a draft
  // asks at once whether to delete it for ever. Nothing opens when no entry applies or the item
  // is not on screen.
  void showContextMenu(std::optional<QPoint> at = std::nullopt);
  // Closes the menu (or the match menu) when it is open.
  void dismissContextMenu();
  // The overlay this item shows, or nullptr.
  FileItemOverlay* overlay() const;
  // A picture of the item as it is drawn now, without hover or handlers.
  QPixmap inertCopy();

  // One element of the status strip, laid out left to right: a gap of 3, the age badge or a
  // round icon.
  struct StatusElement {
    enum class Kind { gap, age, icon } kind = Kind::gap;
    QString icon;  // an icon name of the bundled set
    QColor color;
    bool operator==(const StatusElement&) const = default;
  };
  // The card's strip; the row's differs only in leaving out the gap after the has-matches icon.
  static std::vector<StatusElement> statusElements(const FileListState& state, const localdb::FileModel& model,
                                                   bool rowForm);
  // The building's age in whole years; 0 without a readable build year.
  static int buildingAge(const localdb::FileModel& model);
  // The Jalali date of `time` as calendar::DateUtil::getDate writes it, kept per local day: a
  // local time costs a look at the system's time zone each time, and the files of a list share
  // few days.
  static QString dateText(std::optional<std::int64_t> time);
  // The titles of the part and the whole price by trade type.
  static std::pair<QString, QString> priceTitles(std::int64_t tradeType);
  // A base fact: two texts, one of them the value.
  struct Fact {
    QString first;
    QString second;
    bool firstIsValue = false;
    bool operator==(const Fact&) const = default;
  };
  // Property types that show their rooms.
  static bool showsRooms(std::int64_t propertyType);
  // A price text with its digits grouped by three.
  static QString withCommas(const std::string& value);
  // Length, rooms and floor, each left out when empty or not for this kind of file.
  static std::vector<Fact> baseFacts(const localdb::FileModel& model);
  // The user may see the file's address and customer.
  bool canSeeAddress() const;
  // The registering agent's name, or "مدیر" when the file has none.
  QString registrarName() const;
  // The name drawn in the customer place: the customer's name, or a fixed placeholder when the
  // user may not see it (the name itself never enters the widget); empty without a customer.
  QString customerPlaceText() const;

 signals:
  // A right click where the context menu is allowed.
  void contextMenuRequested();
  // The file was read again from the store.
  void refreshed();
  // The match count was computed.
  void matchCountChecked();

 protected:
  // Draws the content inside `area` (the whole item; the card frame is already drawn).
  virtual void paintContent(QPainter& painter, const QRectF& area) = 0;
  // Where a click opens the notes, in item coordinates.
  virtual QRectF notesArea() const = 0;

  // The table row is always drawn as a row, whatever the template says.
  void setRowForm() {
    rowForm_ = true;
    isRow_ = true;
  }

  // The rounded outline of the card.
  QPainterPath cardOutline() const;
  // The part of the item the paint under way draws: what lies outside it may be skipped.
  const QRectF& exposed() const { return exposed_; }

  // A picture from the network, loaded once per address and kept while the item lives;
  // null while loading or when it cannot be had. The item repaints when it arrives.
  QImage picture(const QString& url, QSize box);

  // Parts the card and the row both draw.
  void paintStatusElements(QPainter& painter, const std::vector<StatusElement>& elements, QPointF leftCentre,
                           double radius, double iconSize) const;
  // The customer's name centred in `box`; a name the user may not see is a smeared placeholder.
  void paintCustomer(QPainter& painter, const QRectF& box, int pixelSize) const;
  // The notes strip: writers' pictures and the count, or "یادداشت جدید".
  void paintNotes(QPainter& painter, const QRectF& box, bool centreCount);
  void paintNotSeenDot(QPainter& painter, QPointF centre) const;
  void paintAvatar(QPainter& painter, const QRectF& box, const QString& url);
  static double statusWidth(const std::vector<StatusElement>& elements, double radius);

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void onClick(QPoint at);
  void onRightClick(QPoint at);
  void showFilePreview();
  void changeSelection();
  void showMatchMenu(QPoint at);
  void onMatchMenuClicked(const QString& key);
  void refresh();
  void checkMatchCount();
  void readRowFlag();

  repository::ApplicationRepository& repository_;
  QPointer<FileListBloc> bloc_;
  std::shared_ptr<const FileListState> state_;
  localdb::FileModel model_;
  int index_ = 0;
  bool isRow_ = false;
  bool rowForm_ = false;
  bool shownOnce_ = false;
  QTimer* matchTimer_ = nullptr;
  QPointer<FileItemOverlay> overlay_;
  std::map<QString, QImage> pictures_;
  std::set<QString> loading_;
  QRectF exposed_;
  std::optional<QColor> ground_;
};

}  // namespace app

#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/common/common_export.h"
#include "local_database/entities/form_card.h"
#include "local_database/models/file_model.h"
#include "local_database/models/user_model.h"

class QScrollArea;
class QVBoxLayout;

namespace localdb {
class FolvanDatabase;
}

namespace app {

class FileDetailsBloc;

// What the read-only form shows, worked out without a view so that it can be checked alone.
namespace detailsform {

// The inputs two to a row; an odd count above one leaves the single one on the second-to-last
// row (3 -> [0], [1, 2]; 5 -> [0, 1], [2], [3, 4]).
FOLVAN_APP_EXPORT std::vector<std::vector<int>> inputRows(int count);
// Offers and requests name their options differently; archived codes count as their live ones.
FOLVAN_APP_EXPORT bool isRequest(std::int64_t tradeType);
// The first card's inputs the rows show: not the customer, district, guard or code groups, not
// the address or city, and not the prices when the rent panel stands in for them.
FOLVAN_APP_EXPORT std::vector<localdb::FormInput> mainInputs(const localdb::FormCard& card, bool rentPanel);
// An active rent offer with all four prices whose conversion option is on.
FOLVAN_APP_EXPORT bool showsRentPanel(const localdb::FileModel& file);
// The chips of a card after the first (or of the hashtag card): its options the file has, their
// attached options and positive whole attached inputs, and a positive counter.
FOLVAN_APP_EXPORT QStringList chipTexts(localdb::FormCard& card, const localdb::FileModel& file);
// The hashtag card of a file with hashtags; none without.
FOLVAN_APP_EXPORT std::optional<localdb::FormCard> hashtagCard(const localdb::FileModel& file);
// The street address only with the address right; the city's name in front.
FOLVAN_APP_EXPORT QString addressText(const localdb::FileModel& file, const localdb::UserModel* user);
// The centre of the map row: the file's point, the user's where it has none, else the capital.
FOLVAN_APP_EXPORT std::pair<double, double> mapCentre(const localdb::FileModel& file, const localdb::UserModel* user);
// The colours of the rows, from night mode, the label colouring and the item template.
FOLVAN_APP_EXPORT QColor itemBackColor(int label);
FOLVAN_APP_EXPORT QColor cardTitleColor(int label);
// The darkest shade of the item template: the icons of the card's header.
FOLVAN_APP_EXPORT QColor headerIconColor();

}  // namespace detailsform

// The rent offer's conversion between deposit and rent: a handle slid along a track gives a
// percentage from the first pair of prices towards the second. It only displays.
class FOLVAN_APP_EXPORT RentChangeable : public QWidget {
  Q_OBJECT
 public:
  RentChangeable(const localdb::FileModel& file, const QString& address, QColor back, QColor title,
                 std::function<void(bool)> onDrag, QWidget* parent = nullptr);

  // Another file, or new first prices, put the handle back at the start.
  void setFile(const localdb::FileModel& file, const QString& address);

  std::int64_t mortgage() const { return _mortgage; }
  std::int64_t rent() const { return _rent; }
  double wheelX() const { return _wheelX; }
  double maxX() const { return _maxX; }
  bool dragging() const { return _dragging; }
  // The handle's rectangle in this widget's coordinates.
  QRect handleRect() const;

  struct Prices {
    std::int64_t mortgage = 0;
    std::int64_t rent = 0;
  };
  // The prices moved p percent from (p1, p2) towards (p3, p4), rounded to tens.
  static Prices convert(std::int64_t p1, std::int64_t p2, std::int64_t p3, std::int64_t p4, int p);
  // The percentage of a handle whose left edge is at `left` on a track whose largest left edge is
  // `maxX`; 0 when the track leaves the handle no room.
  static int percent(double left, double maxX);

  static constexpr int handleWidth = 120;
  static constexpr int handleHeight = 40;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void reset();
  void release();
  int trackTop() const;

  localdb::FileModel _file;
  QString _address;
  QColor _back;
  QColor _title;
  std::function<void(bool)> _onDrag;
  std::int64_t _mortgage = 0;
  std::int64_t _rent = 0;
  double _maxX = 0;
  double _wheelX = 0;
  double _initX = 0;
  double _startX = 0;
  bool _dragging = false;
};

// The read-only form of one file: its banners, code and date, trade and property, the main
// inputs two by two, the address or the rent panel, a card of chips per further form card, the
// hashtags, the description, the map and the media, under the user's address right. It stands
// alone (the details pager and the notes page both show it); `onDrag` hears the rent handle.
class FOLVAN_APP_EXPORT FileDetailsForm : public QWidget {
  Q_OBJECT
 public:
  FileDetailsForm(localdb::FolvanDatabase& database, std::optional<localdb::UserModel> user,
                  localdb::FileModel file, std::function<void(bool)> onDrag = {}, QWidget* parent = nullptr);

  // A new copy of the file or another user: the rows are made again; the form cards are read
  // again only when the trade or property type changed.
  void setFile(std::optional<localdb::UserModel> user, localdb::FileModel file);
  // Where a tap on the register picture goes; the details page hands its state holder.
  void setBloc(FileDetailsBloc* bloc);

  const localdb::FileModel& file() const { return _file; }
  // The rows from top to bottom (object names: detailsBinBanner, detailsDraftBanner,
  // detailsDateRow, detailsTypeRow, detailsInputRow, rentChangeable, detailsAddress,
  // detailsChipCard, detailsHashtags, detailsDescription, detailsMap, detailsMediaRow).
  QList<QWidget*> rows() const;
  RentChangeable* rentPanel() const { return _rent; }
  bool scrollLocked() const { return _scrollLocked; }
  QScrollArea* scrollArea() const { return _scroll; }

 private:
  void reload();
  void onRentDrag(bool dragging);
  void addRow(QWidget* row);

  localdb::FolvanDatabase& _database;
  std::optional<localdb::UserModel> _user;
  localdb::FileModel _file;
  std::function<void(bool)> _onDrag;
  QPointer<FileDetailsBloc> _bloc;
  std::vector<localdb::FormCard> _cards;
  std::int64_t _cardsTrade = -1;
  std::int64_t _cardsProperty = -1;
  QScrollArea* _scroll = nullptr;
  QWidget* _list = nullptr;
  QVBoxLayout* _column = nullptr;
  QList<QWidget*> _rows;
  RentChangeable* _rent = nullptr;
  bool _scrollLocked = false;
};

}  // namespace app

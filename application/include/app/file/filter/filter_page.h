#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/file/filter/bloc/filter_bloc.h"

class QScrollArea;
class QVBoxLayout;

namespace repository {
class ApplicationRepository;
}

namespace app {

class FButton;
class FScaffold;
class FilterInputCard;
class ModalRoute;
class ScaffoldBody;

// The screen of the filter editor: the trade and property choosers, a range card per filterable
// input, the district card, a card per option group, the Tags card, the colour label card and
// the row that clears or saves. Its content is at most 700 wide.
//
// Saving tests the ranges, shows the searching dialog and then either hands the conditions back
// to the opener or counts the matching files the user may reach and opens the file list on
// them, staying below it to take back the conditions it hands over.
class FOLVAN_APP_EXPORT FilterView : public QWidget {
  Q_OBJECT
 public:
  FilterView(FilterBloc& bloc, QWidget* parent = nullptr);
  ~FilterView() override;

  // The body's entries, by what they are; empty while the page shows nothing.
  QWidget* tradeButton() const { return _tradeButton; }
  QWidget* propertyButton() const { return _propertyButton; }
  QList<FilterInputCard*> rangeCards() const { return _rangeCards; }
  QWidget* districtCard() const { return _districtCard; }
  QList<QWidget*> toggleCards() const { return _toggleCards; }  // the Tags card last when shown
  QWidget* labelCard() const { return _labelCard; }
  QWidget* buttonRow() const { return _buttons; }
  ScaffoldBody* frame() const { return _frame; }
  int sideMargin() const { return _margin; }
  // How many times the body was built anew or refilled from a state.
  int renders() const { return _renders; }
  QPointer<ModalRoute> searchingDialog() const { return _searching; }

  static int sideMargin(int width) { return width > 700 ? (width - 700) / 2 : 0; }
  // Columns of an option group: 4 for exactly four short titles (none above 12 characters, at
  // most 29 together), else 3.
  static int columnsFor(const std::vector<localdb::FormToggle>& toggles);

  // The "ذخیره فیلترها" button: the range test, then the searching dialog and the outcome.
  void save();
  void openTradeMenu();
  void openPropertyMenu();

  static constexpr const char* searchingName = "filterSearching";

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render(const FilterState& state);
  void rebuild(const FilterState& state);
  void refill(const FilterState& state);
  void clearEntries();
  void layoutMargins();
  void performSubmit(const FilterState& state);
  QPointer<ModalRoute> showSearching();
  void closeSearching();
  // What decides which entries the body has; a change builds them anew.
  std::vector<std::int64_t> structureOf(const FilterState& state) const;

  FilterBloc& _bloc;
  FScaffold* _scaffold = nullptr;
  ScaffoldBody* _frame = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _list = nullptr;
  QVBoxLayout* _column = nullptr;
  QWidget* _buttons = nullptr;
  FButton* _remove = nullptr;
  FButton* _save = nullptr;
  QWidget* _tradeButton = nullptr;
  QWidget* _propertyButton = nullptr;
  QList<FilterInputCard*> _rangeCards;
  QWidget* _districtCard = nullptr;
  QList<QWidget*> _toggleCards;
  QWidget* _labelCard = nullptr;
  QList<QWidget*> _entries;
  std::optional<std::vector<std::int64_t>> _structure;
  bool _shownRangeErrors = false;
  int _margin = 0;
  int _renders = 0;
  QPointer<ModalRoute> _searching;
};

// The page of route "filter": owns the editor's state holder, started at once with the route's
// query, and its screen.
class FOLVAN_APP_EXPORT FilterPage : public QWidget {
  Q_OBJECT
 public:
  FilterPage(repository::ApplicationRepository& repository, const QString& query, QWidget* parent = nullptr);
  ~FilterPage() override;

  FilterBloc& bloc() const { return *_bloc; }
  FilterView* view() const { return _view; }

 private:
  BlocPtr<FilterBloc> _bloc;
  FilterView* _view = nullptr;
};

}  // namespace app

#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <vector>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/file/match_filter/state/match_filter_bloc.h"

class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;

namespace repository {
class ApplicationRepository;
}

namespace app {

class FButton;
class InputFilter;

// One option as a pill: its title, shrunk to fit; blue when the conditions select it.
class FOLVAN_APP_EXPORT MatchFilterToggleChip : public QAbstractButton {
  Q_OBJECT

 public:
  explicit MatchFilterToggleChip(const QString& title, bool selected, QWidget* parent = nullptr);
  bool isSelected() const { return selected_; }
  // Animates to the colours of the new mark.
  void setSelected(bool selected);
  QSize sizeHint() const override;
  static constexpr int kColourMs = 250;
  // Off for tests and pictures: colours change at once.
  static bool animate;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool selected_;
  double shade_;  // 0 unselected .. 1 selected
  QVariantAnimation* fade_;
};

// One group of options: the title, a divider as high as the rows, and the options three to a
// row, a shorter last row sharing its width among its own.
class FOLVAN_APP_EXPORT ToggleFilter : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 45;

  ToggleFilter(MatchFilterBloc& bloc, MatchFilterToggleGroup group, QWidget* parent = nullptr);
  // Rows of three toggles, the last one holding the rest.
  static int rowsFor(int toggles) { return (toggles + 2) / 3; }
  int rows() const { return rowsFor(int(group_.toggles.size())); }
  QWidget* divider() const { return divider_; }
  const QList<MatchFilterToggleChip*>& chips() const { return chips_; }
  void tap(int index);

 private:
  void refresh();

  MatchFilterBloc& bloc_;
  MatchFilterToggleGroup group_;
  QWidget* divider_ = nullptr;
  QList<MatchFilterToggleChip*> chips_;
};

// The page of route "match_filter": the tolerance rows and option groups of one file's
// counterpart conditions, and the buttons that hand them back or drop them.
class FOLVAN_APP_EXPORT MatchFilterPage : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kContentWidth = 700;

  MatchFilterPage(repository::ApplicationRepository& repository, const QString& query, QWidget* parent = nullptr);
  ~MatchFilterPage() override;

  MatchFilterBloc& bloc() const { return *bloc_; }
  const QList<InputFilter*>& rows() const { return rows_; }
  const QList<ToggleFilter*>& groups() const { return groups_; }
  FButton* saveButton() const { return save_; }
  FButton* cancelButton() const { return cancel_; }
  QWidget* content() const { return content_; }

  // "ذخیره فیلترها": the enabled conditions to the opener, then the page closes.
  void save();
  // "لغو فیلترها": false to the opener, then the page closes.
  void cancel();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render(const MatchFilterState& state);
  void finish(const QVariant& result);

  BlocPtr<MatchFilterBloc> bloc_;
  QWidget* content_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* list_ = nullptr;
  QList<InputFilter*> rows_;
  QList<ToggleFilter*> groups_;
  QList<QWidget*> built_;  // what the last state put in the list
  FButton* save_ = nullptr;
  FButton* cancel_ = nullptr;
  bool closing_ = false;
};

}  // namespace app

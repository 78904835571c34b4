#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/report/report_bloc.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace repository {
class ApplicationRepository;
}

namespace app {

class FButton;
class ModalRoute;
class ScaffoldBody;

// The activity report's screen: the period (quick choice and two dates), the totals of active
// and archived files, and the table by property type, in a centred scrolling column at most 700
// wide. States asking for the quick menu or a date picker open it instead of being drawn; a tap
// on a total switches the table to it and opens the files behind it.
class FOLVAN_APP_EXPORT ReportView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kContentWidth = 700;
  static constexpr const char* kQuickName = "reportQuick";
  static constexpr const char* kStartName = "reportStart";
  static constexpr const char* kEndName = "reportEnd";
  static constexpr const char* kRegisteredName = "reportRegistered";
  static constexpr const char* kArchivedName = "reportArchived";
  static constexpr const char* kTableTitleName = "reportTableTitle";
  static constexpr const char* kRowName = "reportRow";

  explicit ReportView(ReportBloc& bloc, QWidget* parent = nullptr);

  static int sideMargin(int width);
  // The table's title for a report type.
  static QString tableTitle(int reportType);
  // The day picked in the start or end picker as the instant sent: 00:00:00 of that local day
  // for the start, 23:59:59 for the end.
  static std::int64_t pickedInstant(std::int64_t picked, bool end);

  QWidget* column() const { return column_; }
  // The menu or picker opened last, if still open.
  ModalRoute* dialog() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render(const ReportState& state);
  void openQuickMenu();
  void openDatePicker(bool end);
  void showFiles(bool archived);
  void relayout();

  ReportBloc& bloc_;
  QScrollArea* scroll_ = nullptr;
  QWidget* column_ = nullptr;
  QLabel* quickLabel_ = nullptr;
  FButton* start_ = nullptr;
  FButton* end_ = nullptr;
  QLabel* registered_ = nullptr;
  QLabel* archived_ = nullptr;
  QLabel* tableTitle_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  QPointer<QWidget> dialog_;  // a ModalRoute
};

// The page of route "report": a new ReportBloc started with the open model's JSON, and its view
// under the title "گزارش فعالیت" and the reported user's name.
class FOLVAN_APP_EXPORT ReportPage : public QWidget {
  Q_OBJECT

 public:
  ReportPage(repository::ApplicationRepository& repository, const QString& query, QWidget* parent = nullptr);
  ~ReportPage() override;

  ReportBloc& bloc() const { return *bloc_; }
  ReportView* view() const { return view_; }
  // "گزارش فعالیت" and the user's name: the business name of a plain user, else the full name.
  static QString title(const std::optional<localdb::User>& user);

 private:
  BlocPtr<ReportBloc> bloc_;
  ReportView* view_ = nullptr;
  ScaffoldBody* body_ = nullptr;
};

}  // namespace app

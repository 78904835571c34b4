#pragma once

#include <QDateTime>
#include <QStringList>

#include <cstdint>
#include <optional>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/report/report_state.h"

namespace repository {
class ApplicationRepository;
}

namespace app {

// The activity report's state holder: counts, from the local store, the files registered in a
// period (active and archived in total, and offers and requests per property type) for one user.
// A plain user (the agency account) counts every file of the agency; anyone else only the files
// assigned to them ("agent_id"), as the file list opened from a total does.
//
// Every handler runs without waiting; nothing is registered on the bus.
class FOLVAN_APP_EXPORT ReportBloc : public Bloc<ReportState> {
 public:
  explicit ReportBloc(repository::ApplicationRepository& repository);

  // The quick choices' labels in menu order, and the label of a state's option ("انتخاب سریع"
  // for -1 and anything else).
  static const QStringList& quickLabels();
  static QString quickLabel(int option);
  // The start of quick choice `option` seen at `now`: 00:00 of the day 7 or 30 days back, or of
  // today's day number 3 or 6 months or a year back, a day past its month's end carrying over
  // into the next month; any other option gives `now`.
  static QDateTime quickStart(int option, const QDateTime& now);

  // The clock the period ends at; tests pin it. Epoch milliseconds.
  static std::int64_t now();
  static void setClock(std::int64_t (*clock)());

 private:
  void onInitial(const ReportInitialEvent& event);
  void onQuickFilterSelected(const ReportQuickFilterSelectedEvent& event);
  void onStartDateSelected(const ReportStartDateSelectedEvent& event);
  void onEndDateSelected(const ReportEndDateSelectedEvent& event);
  void onTypeChanged(const ReportTypeChangeEvent& event);
  void request(ReportStatus status);

  // The state with the totals and the rows of that period.
  ReportState makeReport(std::int64_t start, std::int64_t end, int option,
                         const std::optional<localdb::User>& user) const;
  std::vector<ReportModel> makePropertyReport(std::int64_t start, std::int64_t end, int type,
                                              const std::optional<localdb::User>& user) const;

  repository::ApplicationRepository& repository_;
};

}  // namespace app

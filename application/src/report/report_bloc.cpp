/*
 * Answers the report page's events with new states that hold a period, two file totals and one row
 * of counts per property type. Some events only change the status, which asks the listener for a
 * menu or a date picker; the others count the files again for a new period or type. The user found
 * for the initial event stays in the state, so later handlers pass no user and still count for the
 * same one. The end of the period that an event does not change is also read back from the state.
 */
#include "app/report/report_bloc.h"

#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTime>

#include <string>

#include "local_database/entities/form_toggle.h"
#include "local_database/models/filter/filter_model.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/file_repository.h"
#include "repository/form_repository.h"

namespace app {

using localdb::FilterModel;
using localdb::FilterValueModel;
using Filters = std::vector<FilterModel>;

namespace {

std::int64_t systemClock() { return QDateTime::currentMSecsSinceEpoch(); }
// One pointer for the whole process: replacing it through setClock changes the time for all
// ReportBloc objects at once.
std::int64_t (*clockNow)() = systemClock;

FilterModel range(const char* key, std::int64_t low, std::int64_t high) {
  return FilterModel(key, FilterValueModel(std::to_string(low), std::to_string(high)));
}

// A plain user (the agency account) counts every file; anyone else, an absent user included,
// only the files assigned to them.
Filters baseFilters(std::int64_t start, std::int64_t end, const std::optional<localdb::User>& user) {
  Filters filters = {range("date", start, end)};
  // Without a user the filter is still added, with agent_id 0, so a missing user never widens the
  // count to every file.
  if (!user || user->userType != localdb::UserType::user)
    filters.push_back(FilterModel("agent_id", FilterValueModel(std::to_string(user ? user->id : 0))));
  return filters;
}

// Takes the list by value, so a caller can extend the same base filters several times with
// different ranges.
Filters withTrades(Filters filters, std::int64_t low, std::int64_t high) {
  filters.push_back(range("trade_ref", low, high));
  return filters;
}

// Day `day` of the month `month` (counted from 1, possibly out of 1..12) of `year`; a day or a
// month out of range carries over.
QDate carried(int year, int month, int day) {
  // Months are counted on one running scale. Month -1 of 2024 gives 2024 * 12 - 2 = 24286, which
  // is year 2023, remainder 10, so November 2023.
  const int months = year * 12 + (month - 1);
  const QDate first(months / 12, months % 12 + 1, 1);
  // Adding days to the first of the month lets a day that the month lacks run on: day 31 of
  // February 2023 becomes 3 March.
  return first.addDays(day - 1);
}

}  // namespace

QString ReportOpenModel::toJsonText() const {
  QJsonObject json;
  // Without a user the text is an empty object, which fromJsonText still accepts; only text that
  // is not an object gives nullopt.
  if (userId) json.insert(QStringLiteral("user_id"), qint64(*userId));
  return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

std::optional<ReportOpenModel> ReportOpenModel::fromJsonText(const QString& text) {
  const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
  if (!document.isObject()) return std::nullopt;
  ReportOpenModel out;
  const QJsonValue id = document.object().value(QStringLiteral("user_id"));
  // toInteger gives 0 for a number that is not whole, so 1.5 fails the comparison and leaves
  // userId empty, while 12 passes. A string such as "12" is not converted.
  if (id.isDouble() && id.toDouble() == double(id.toInteger())) out.userId = id.toInteger();
  return out;
}

ReportBloc::ReportBloc(repository::ApplicationRepository& repository)
    : Bloc<ReportState>(ReportState{}), repository_(repository) {
  on<ReportInitialEvent>([this](const ReportInitialEvent& e) { onInitial(e); });
  on<ReportQuickFilterEvent>([this](const ReportQuickFilterEvent&) { request(ReportStatus::quick); });
  on<ReportQuickFilterSelectedEvent>([this](const ReportQuickFilterSelectedEvent& e) { onQuickFilterSelected(e); });
  on<ReportStartDateEvent>([this](const ReportStartDateEvent&) { request(ReportStatus::start); });
  on<ReportStartDateSelectedEvent>([this](const ReportStartDateSelectedEvent& e) { onStartDateSelected(e); });
  on<ReportEndDateEvent>([this](const ReportEndDateEvent&) { request(ReportStatus::end); });
  on<ReportEndDateSelectedEvent>([this](const ReportEndDateSelectedEvent& e) { onEndDateSelected(e); });
  on<ReportTypeChangeEvent>([this](const ReportTypeChangeEvent& e) { onTypeChanged(e); });
}

const QStringList& ReportBloc::quickLabels() {
  static const QStringList labels = {QStringLiteral("7 روز گذشته"), QStringLiteral("30 روز گذشته"),
                                     QStringLiteral("3 ماه گذشته"), QStringLiteral("6 ماه گذشته"),
                                     QStringLiteral("یکسال")};
  return labels;
}

// An option outside the list, such as the -1 stored for hand-picked dates, gets the general prompt
// instead of a period.
QString ReportBloc::quickLabel(int option) {
  if (option >= 0 && option < quickLabels().size()) return quickLabels()[option];
  return QStringLiteral("انتخاب سریع");
}

// The cases follow the order of quickLabels, so a change to one needs the same change in the
// other. An unknown option returns now itself, which makes the period empty.
QDateTime ReportBloc::quickStart(int option, const QDateTime& now) {
  const QDate today = now.date();
  QDate day;
  switch (option) {
    case 0: day = today.addDays(-7); break;
    case 1: day = today.addDays(-30); break;
    // A day missing from the target month carries over: three months before 31 May 2023 is 31
    // February, so 3 March.
    case 2: day = carried(today.year(), today.month() - 3, today.day()); break;
    case 3: day = carried(today.year(), today.month() - 6, today.day()); break;
    case 4: day = carried(today.year() - 1, today.month(), today.day()); break;
    default: return now;
  }
  // startOfDay gives the first valid moment of the day, which also works where a clock change
  // skips midnight.
  return day.startOfDay();
}

std::int64_t ReportBloc::now() { return clockNow(); }

// Passing null puts the system clock back.
void ReportBloc::setClock(std::int64_t (*clock)()) { clockNow = clock ? clock : systemClock; }

void ReportBloc::onInitial(const ReportInitialEvent& event) {
  const std::optional<ReportOpenModel> model = ReportOpenModel::fromJsonText(event.query);
  if (!model) return;  // not an object: nothing is counted
  const std::optional<localdb::User> user = repository_.accountRepository().findUserById(model->userId);
  // One reading of the clock serves both ends of the period, so they cannot fall on different
  // sides of midnight.
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(now());
  // The period is that of option 0, but -1 is stored, so the button shows the prompt rather than a
  // chosen label.
  emitState(makeReport(quickStart(0, at).toMSecsSinceEpoch(), at.toMSecsSinceEpoch(), -1, user));
}

void ReportBloc::onQuickFilterSelected(const ReportQuickFilterSelectedEvent& event) {
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(now());
  emitState(makeReport(quickStart(event.option, at).toMSecsSinceEpoch(), at.toMSecsSinceEpoch(), event.option,
                       std::nullopt));
}

// Keeps the stored end and drops the quick choice, since a hand-picked date no longer matches any
// of its labels.
void ReportBloc::onStartDateSelected(const ReportStartDateSelectedEvent& event) {
  emitState(makeReport(event.date, state().endDate, -1, std::nullopt));
}

void ReportBloc::onEndDateSelected(const ReportEndDateSelectedEvent& event) {
  emitState(makeReport(state().startDate, event.date, -1, std::nullopt));
}

void ReportBloc::onTypeChanged(const ReportTypeChangeEvent& event) {
  // Only the rows follow the type: the totals do not change with it.
  ReportState out = state();
  // The status may still be a request for a dialog from an earlier event, so it is set back for
  // the new rows to be drawn.
  out.status = ReportStatus::normal;
  out.reportType = event.type;
  out.reports = makePropertyReport(out.startDate, out.endDate, event.type, out.user);
  emitState(std::move(out));
}

// Copies the state and changes the status alone, so the figures and dates stay as they are and
// nothing is counted.
void ReportBloc::request(ReportStatus status) {
  ReportState out = state();
  out.status = status;
  emitState(std::move(out));
}

ReportState ReportBloc::makeReport(std::int64_t start, std::int64_t end, int option,
                                   const std::optional<localdb::User>& user) const {
  ReportState out = state();
  // Replaces the stored user only when one is given; all later counts read out.user, not the
  // parameter.
  if (user) out.user = user;
  const Filters filters = baseFilters(start, end, out.user);
  const repository::FileRepository files = repository_.fileRepository();
  // References 1 to 8 count as registered and 9 to 16 as archived. makePropertyReport splits these
  // same two blocks, so the ranges must change together.
  out.registerCount = files.getFileCount(withTrades(filters, 1, 8));
  out.archiveCount = files.getFileCount(withTrades(filters, 9, 16));
  out.reports = makePropertyReport(start, end, out.reportType, out.user);
  out.status = ReportStatus::normal;
  out.startDate = start;
  out.endDate = end;
  out.quickFilterOption = option;
  return out;
}

std::vector<ReportModel> ReportBloc::makePropertyReport(std::int64_t start, std::int64_t end, int type,
                                                        const std::optional<localdb::User>& user) const {
  const Filters filters = baseFilters(start, end, user);
  const bool archived = type != 0;
  // Each block of eight is halved: offers take 1 to 4 and requests 5 to 8, or 9 to 12 and 13 to 16
  // when archived. Any type other than 0 counts as archived.
  const Filters offers = withTrades(filters, archived ? 9 : 1, archived ? 12 : 4);
  const Filters requests = withTrades(filters, archived ? 13 : 5, archived ? 16 : 8);
  const repository::FileRepository files = repository_.fileRepository();
  std::vector<ReportModel> rows;
  // Each property type costs two count queries, so ten types mean twenty of them for every rebuilt
  // table.
  for (const localdb::FormToggle& property : repository::FormRepository(repository_.folvanDatabase()).getPropertyTypes()) {
    // A type without a key is counted under code 0, and one without a title gets an empty title;
    // neither is left out.
    const std::int64_t code = property.key.value_or(0);
    rows.push_back(ReportModel{QString::fromStdString(property.title.value_or(std::string())),
                               files.getFileCount(offers, std::nullopt, code),
                               files.getFileCount(requests, std::nullopt, code)});
  }
  return rows;
}

}  // namespace app

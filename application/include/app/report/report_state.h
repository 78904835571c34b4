#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "local_database/entities/user.h"

namespace app {

// The report page's open model: {"user_id": local id} or {} for the signed-in user.
struct ReportOpenModel {
  std::optional<std::int64_t> userId;

  QString toJsonText() const;
  // None for a text that is not a JSON object; a "user_id" that is not an integer is left out.
  static std::optional<ReportOpenModel> fromJsonText(const QString& text);
};

// One row of the table: a property type's offers and requests.
struct ReportModel {
  QString title;
  std::int64_t offerCount = 0;
  std::int64_t requestCount = 0;

  bool operator==(const ReportModel&) const = default;
};

enum class ReportStatus {
  open,    // nothing counted yet
  normal,  // the report is shown
  quick,   // the screen opens the quick-choice menu
  start,   // the screen opens the date picker for the start
  end,     // the screen opens the date picker for the end
};

struct ReportState {
  ReportStatus status = ReportStatus::open;
  std::optional<localdb::User> user;  // the user reported on
  std::int64_t startDate = 0;         // epoch milliseconds, local time
  std::int64_t endDate = 0;
  int quickFilterOption = -1;  // 0 to 4: the quick choice that made the period; -1 otherwise
  std::vector<ReportModel> reports;  // one per property type
  std::int64_t archiveCount = 0;     // archived files registered in the period
  std::int64_t registerCount = 0;    // active files registered in the period
  int reportType = 0;                // what the rows count: 0 active files, 1 archived files
};

struct ReportInitialEvent {
  QString query;  // the open model's JSON
};
struct ReportQuickFilterEvent {};
struct ReportQuickFilterSelectedEvent {
  int option = 0;
};
struct ReportStartDateEvent {};
struct ReportStartDateSelectedEvent {
  std::int64_t date = 0;
};
struct ReportEndDateEvent {};
struct ReportEndDateSelectedEvent {
  std::int64_t date = 0;
};
struct ReportTypeChangeEvent {
  int type = 0;  // 0 active, 1 archived
};

}  // namespace app

#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "app/common/common_export.h"

class QWidget;

namespace localdb {
class Config;
}

namespace app {

// The one history of all quick searches, newest first, kept in the preferences. Entries are
// trimmed, not empty and all different, at most kMaxEntries of them. It only grows and reorders.
class FOLVAN_APP_EXPORT SearchHistory {
 public:
  using OnSelect = std::function<void(const QString& entry)>;

  static constexpr int kMaxEntries = 100;

  // The preferences to keep the history in; by default those of the running program's
  // database. Passing nullptr goes back to the default.
  static void usePreferences(localdb::Config* config);

  // The stored history; empty when none is stored or the preferences cannot be read.
  static QStringList loadHistory();

  // Puts the trimmed query first (moving it when present), keeps the first kMaxEntries, writes
  // the list and returns it. The list it starts from is `currentHistory` when given, else the
  // stored one. A query that is all blanks writes nothing and returns that list unchanged.
  static QStringList addQuery(const QString& query, const std::optional<QStringList>& currentHistory = std::nullopt);

  // A bottom sheet over the context's window listing the history (or `history` when given);
  // choosing an entry calls onSelect, and the sheet stays open for the caller to close with
  // closeHistorySheet. Returns the sheet, or nullptr when the context is gone.
  static QWidget* showHistorySheet(QWidget* context, OnSelect onSelect,
                                   const std::optional<QStringList>& history = std::nullopt);
  static void closeHistorySheet(QWidget* sheet);

  // A popup with the stored history standing on the anchor's top edge, as wide as the anchor;
  // a click anywhere else removes it, choosing an entry removes it and then calls onSelect.
  // Nothing is shown when there is no room above the anchor.
  static void showAnchoredHistory(QWidget* anchor, OnSelect onSelect);

  // The popup's height for that many entries and that much room between the window's top and
  // the anchor; 0 when it is not shown.
  static int anchoredHeight(int entries, int anchorTop);

  // The text shown when there is nothing in the history.
  static QString emptyText();
};

}  // namespace app

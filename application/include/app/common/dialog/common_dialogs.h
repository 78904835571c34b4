#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>

#include <any>
#include <functional>
#include <memory>
#include <optional>

#include "app/common/common_export.h"
#include "app/common/widget/f_text_field.h"
#include "app/common/widget/menu_model.h"

class QWidget;

namespace app {

class ModalRoute;

// A list of menu rows to pick one from; searchable from nine rows on. A row closes the
// dialog and then reports its id, or its position in `items` when it has none.
struct FOLVAN_APP_EXPORT MenuDialog {
  QString title;
  QString icon;  // an icon name of the bundled set
  QList<MenuModel> items;
  std::function<void(int)> onSelected;
  bool hasHeader = true;

  QPointer<ModalRoute> show(QWidget* context) const;

  static constexpr int searchFrom = 9;
  // The rows an entered search text leaves, in order: its digits made ASCII, compared
  // without case against the title and the description.
  static QList<MenuModel> filter(const QList<MenuModel>& items, const QString& text);
};

// A message with an optional large icon and one button.
struct FOLVAN_APP_EXPORT MessageDialog {
  QString title;
  QString message;
  QString icon = QStringLiteral("information");
  QString image;  // an icon name shown large above the message
  QColor imageColor;
  std::function<void()> onPressed;
  QString buttonText;

  QPointer<ModalRoute> show(QWidget* context) const;
};

// One text field with "ثبت". The whole text is selected whenever the field gains focus; the
// text goes to `onSubmitted` as typed, and the dialog closes.
struct FOLVAN_APP_EXPORT InputDialog {
  // What a checked submission answers, once, at once or after a request: a refusal's reason, shown
  // under the field while the dialog stays open with the text; none closes the dialog.
  using Reply = std::function<void(const std::optional<QString>& refusal)>;

  InputDialog(QString label, std::function<void(const QString&)> onSubmitted, QString title)
      : label(std::move(label)), onSubmitted(std::move(onSubmitted)), title(std::move(title)) {}

  QString label;
  std::function<void(const QString&)> onSubmitted;
  // When set, used instead of `onSubmitted`: "ثبت" leaves the dialog open until the reply; a
  // second "ثبت" before it does nothing.
  std::function<void(const QString&, Reply)> onChecked;
  QString title;
  std::optional<QString> details;
  std::optional<QString> initialValue;
  KeyboardType keyboardType = KeyboardType::text;
  int maxLines = 1;
  QString titleLeading;  // an icon name of the bundled set

  QPointer<ModalRoute> show(QWidget* context) const;

  static constexpr const char* fieldName = "inputDialogField";
  static constexpr const char* submitName = "inputDialogSubmit";
  static constexpr const char* refusalName = "inputDialogRefusal";
};

// A row of a check list. The dialog changes the caller's rows in place; `initialChecked`
// tells the caller what changed.
struct FOLVAN_APP_EXPORT CheckListItem {
  CheckListItem(QString title, bool isChecked, std::any data = {})
      : title(std::move(title)), isChecked(isChecked), initialChecked(isChecked), data(std::move(data)) {}

  QString title;
  bool isChecked;
  bool initialChecked;
  // What the row stands for: a user (localdb::User* or std::shared_ptr<localdb::User>), a
  // shelf, a binder, a server id text...
  std::any data;

  // Sets the tick; a user's own selection mark follows it.
  void setChecked(bool value);
};

using CheckListItems = QList<std::shared_ptr<CheckListItem>>;

// Rows with tick boxes, optionally with "انتخاب همه" or in single-choice mode; searchable
// from eight rows on. "ثبت" closes it and calls `onSubmit`; the caller reads its rows.
class FOLVAN_APP_EXPORT CheckListDialog {
 public:
  CheckListDialog(CheckListItems items, QString title, QString icon, bool hasSelectAll, bool singleSelection,
                  std::function<void()> onSubmit);

  QPointer<ModalRoute> show(QWidget* context);

  // What the dialog says in place of its rows when it has none; without it an empty list shows
  // as one. With no rows there is nothing to tick: no "انتخاب همه" and no "ثبت".
  void setEmptyText(QString text) { _state->emptyText = std::move(text); }

  const CheckListItems& items() const { return _state->items; }
  // The rows the search leaves.
  const CheckListItems& shownItems() const { return _state->shown; }

  static constexpr int searchFrom = 8;
  static constexpr const char* selectAllName = "checkListSelectAll";
  static constexpr const char* submitName = "checkListSubmit";
  static constexpr const char* emptyName = "checkListEmpty";
  static const QString& selectAllText();

  // What the dialog's rows do, usable without a view.
  void search(const QString& text);
  void toggle(const std::shared_ptr<CheckListItem>& item, bool value);
  void toggleAll(bool value);
  // "انتخاب همه" shows ticked: every shown row is ticked and at least one is shown.
  bool allShownChecked() const;

 private:
  struct State {
    CheckListItems items;
    CheckListItems shown;
    QString title;
    QString icon;
    bool hasSelectAll = false;
    bool singleSelection = false;
    std::function<void()> onSubmit;
    QSize screen;
    QString emptyText;
  };
  std::shared_ptr<State> _state;
};

}  // namespace app

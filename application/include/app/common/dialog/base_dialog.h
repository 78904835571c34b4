#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/common/common_export.h"
#include "app/common/widget/f_text_field.h"

namespace app {

class ModalRoute;

// Builds a dialog's or sheet's body. `parent` is the widget the body goes into; `rebuild`
// calls the builder again and puts its new body in place of the old one (the old one is
// deleted later, so a control may call `rebuild` from its own handler). A body keeps its
// state in the object that opened the dialog and reads it on every build.
using BodyBuilder = std::function<QWidget*(QWidget* parent, const std::function<void()>& rebuild)>;

// What the dialog frame shows; a value with defaults.
struct FOLVAN_APP_EXPORT DialogInfo {
  qreal width = 550;
  QString title;
  // Run by the close button instead of closing the dialog.
  std::function<void()> onClose;
  bool hasSearch = false;
  bool hasDivider = true;
  // The header row and the gap of 10 above the body.
  bool hasHeader = true;
  QString searchHint = QStringLiteral("جستجو ...");
  KeyboardType searchKeyboardType = KeyboardType::text;
  // Called with the search text on every change, before the body is rebuilt.
  std::function<void(const QString&)> onSearch;
  // Called when Enter is pressed in the search field.
  std::function<void(const QString&)> onSearchEnter;
  BodyBuilder builder;
  // An icon name of the bundled set, shown at the start of the header (size 22, cardTitle),
  // or a view of the caller's own (which wins when both are given).
  QString icon;
  std::function<QWidget*(QWidget* parent)> iconView;
  bool hasCloseButton = true;
  std::optional<QColor> backgroundColor;  // default the palette's cardBg
  bool barrierDismissible = true;
  // Off for a dialog the back action (Escape) must not close.
  bool backAllowed = true;
  // Run by the back action instead when backAllowed is off.
  std::function<void()> onBack;
};

// The frame of every dialog: a card centred over the whole application, above the
// in-application windows and the taskbar, with a header (icon, title, close button), an
// optional rule and search bar, and the caller's body.
class FOLVAN_APP_EXPORT BaseDialog {
 public:
  explicit BaseDialog(DialogInfo info) : _info(std::move(info)) {}

  // Opens the dialog over the window of `context` and returns at once; the route is given
  // back for whoever needs to close it from outside.
  QPointer<ModalRoute> show(QWidget* context) const;

  const DialogInfo& info() const { return _info; }

  // Closes the dialog that holds `widget` (a body's own buttons call this first, then run
  // their caller's action).
  static void close(const QWidget* widget);

  // Object names of the frame's parts, for tests and the end-to-end runs.
  static constexpr const char* cardName = "dialogCard";
  static constexpr const char* titleName = "dialogTitle";
  static constexpr const char* closeName = "dialogClose";
  static constexpr const char* searchName = "dialogSearch";
  static constexpr const char* dividerName = "dialogDivider";
  static constexpr const char* bodyName = "dialogBody";

 private:
  DialogInfo _info;
};

}  // namespace app

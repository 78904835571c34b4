#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include "app/common/common_export.h"
#include "app/common/dialog/base_dialog.h"
#include "app/common/values/material_colors.h"
#include "app/common/widget/menu_model.h"

class QWidget;

namespace app {

class ModalRoute;

// What the sheet frame shows.
struct FOLVAN_APP_EXPORT BottomSheetInfo {
  QString title;  // "" shows none
  qreal width = 500;
  // Run by the header's back button instead of closing the sheet.
  std::function<void()> onClose;
  BodyBuilder builder;
  // An icon name of the bundled set, shown at the start of the header.
  QString icon;

  // The same title, close action and icon with another body, at the usual width.
  BottomSheetInfo copyWith(BodyBuilder newBuilder) const;
};

// The sheet frame: a card that rises from the bottom edge of the window with a header
// (icon, title, labelled back button) above the caller's body. A click beside it closes
// it, and so does dragging it down past a third of its height.
class FOLVAN_APP_EXPORT BaseBottomSheet {
 public:
  explicit BaseBottomSheet(BottomSheetInfo info) : _info(std::move(info)) {}

  QPointer<ModalRoute> show(QWidget* context) const;
  const BottomSheetInfo& info() const { return _info; }

  static constexpr const char* sheetName = "bottomSheet";
  static constexpr const char* titleName = "bottomSheetTitle";
  static constexpr const char* backName = "bottomSheetBack";

 private:
  BottomSheetInfo _info;
};

// The one confirmation of the application. A button closes the sheet first and then runs
// its action; closing it any other way runs none.
struct FOLVAN_APP_EXPORT ConfirmBottomSheet {
  QString title = QStringLiteral("آیا مطمئن هستید؟");
  QString message;
  QString confirmText = QStringLiteral("آره، مطمئنم");
  QString cancelText = QStringLiteral("منصـــرف شدم");
  QString thirdText;
  bool showCancel = true;
  bool showThird = false;
  // A click beside the sheet closes it; dragging it down closes it either way.
  bool dismissible = true;
  // Icon names of the bundled set, and the swatches they are drawn in: a yes, a no and a third
  // way unless the sheet's buttons mean other things.
  QString confirmIcon = QStringLiteral("check-circle");
  QString cancelIcon = QStringLiteral("close-circle");
  QString thirdIcon = QStringLiteral("account-circle");
  MaterialSwatch confirmSwatch = MaterialSwatch::green;
  MaterialSwatch cancelSwatch = MaterialSwatch::red;
  MaterialSwatch thirdSwatch = MaterialSwatch::blue;
  std::function<void()> onConfirm;
  std::function<void()> onCancel;
  std::function<void()> onThird;
  // The widest the sheet grows: three long answers need more than the usual 500.
  int maxWidth = 500;
  // A vector-animation file on disk, played over and over above the title.
  std::optional<QString> animation;

  QPointer<ModalRoute> show(QWidget* context) const;

  static constexpr const char* sheetName = "confirmSheet";
  static constexpr const char* confirmName = "confirmSheetConfirm";
  static constexpr const char* cancelName = "confirmSheetCancel";
  static constexpr const char* thirdName = "confirmSheetThird";
  // The property of each button holding its icon's name.
  static constexpr const char* iconProperty = "iconName";
  static constexpr const char* animationName = "confirmSheetAnimation";
};

// Menu rows in the sheet frame. A row closes the sheet and, 50 ms later, reports its id, or
// its position in `items` when it has none.
struct FOLVAN_APP_EXPORT MenuBottomSheet {
  BottomSheetInfo info;
  QList<MenuModel> items;
  std::function<void(int)> onSelected;

  QPointer<ModalRoute> show(QWidget* context) const;

  static constexpr int rowHeight = 55;
  static constexpr int reportDelayMs = 50;
};

// A saved file (an export, a picture made here) opened with the system's program. Where no
// program opens it, a sheet says so with where the file is and offers its folder; where nothing
// shows a folder either, the folder's path is copied to paste elsewhere, and a toast says so.
struct FOLVAN_APP_EXPORT SavedFileOpener {
  static void open(const QString& path, QWidget* context);

  static const QString& noProgramTitle();    // "برنامه ای برای باز کردن این فایل پیدا نشد"
  static const QString& openFolderText();    // "باز کردن پوشه"
  static const QString& folderCopiedText();  // the folder's path copied instead
};

}  // namespace app

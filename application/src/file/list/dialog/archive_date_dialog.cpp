/*
 * Asks for a day through the common date picker, starting from the current time. The flag changes
 * only the wording, archive date or registration date; the picked value goes straight to the
 * caller's callback, which has to store it.
 */
#include "app/file/list/dialog/archive_date_dialog.h"

#include <QDateTime>

#include "app/common/dialog/f_date_picker.h"
#include "app/common/overlay/modal_route.h"

namespace app {

QString ArchiveDateDialog::title(bool intoArchive) {
  return intoArchive ? QStringLiteral("تاریخ بایگانی") : QStringLiteral("تاریخ ثبت");
}

QString ArchiveDateDialog::description(bool intoArchive) {
  return intoArchive ? QStringLiteral("روزی را انتخاب کنید که تاریخ بایگانی فایل شود.")
                     : QStringLiteral("روزی را انتخاب کنید که تاریخ ثبت فایل در فولوان اصلی شود.");
}

// The returned QPointer turns null once the route is destroyed, so test it before use.
QPointer<ModalRoute> ArchiveDateDialog::show(QWidget* context, bool intoArchive,
                                             std::function<void(std::int64_t)> onSelected) {
  FDatePicker picker(std::move(onSelected), QDateTime::currentMSecsSinceEpoch(), PDatePickerMode::day,
                     title(intoArchive));
  picker.setDescription(description(intoArchive));
  return picker.show(context);
}

}  // namespace app

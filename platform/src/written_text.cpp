/*
 * Puts directional marks around text, paths and the patterns of file-dialog filters, so that they
 * keep their left-to-right order inside right-to-left text.
 */
#include "platform/written_text.h"

#include <QDir>
#include <QStringList>

namespace platform {

QString asWritten(const QString& text) {
  return QChar(kLeftToRightIsolate) + text + QChar(kPopDirectionalIsolate);
}

QString pathAsWritten(const QString& path) { return asWritten(QDir::toNativeSeparators(path)); }

QString nameFiltersAsWritten(const QString& filters) {
  QStringList marked;
  for (QString filter : filters.split(QStringLiteral(";;"))) {
    const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
    // "Images (*.png)" gets the mark before its last "("; a filter without a closing group, or
    // already marked, stays unchanged.
    if (open >= 0 && filter.endsWith(QLatin1Char(')')) && !filter.contains(QChar(kLeftToRightIsolate)))
      filter.insert(open, QChar(kLeftToRightIsolate));
    marked << filter;
  }
  return marked.join(QStringLiteral(";;"));
}

}  // namespace platform

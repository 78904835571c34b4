#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A fresh directory removed at the end of the test; the path is stable for its life.
class TempDir {
 public:
  TempDir();
  QString path() const { return dir_.path(); }
  QString file(const QString& name) const { return dir_.filePath(name); }
  std::string str() const { return dir_.path().toStdString(); }

 private:
  QTemporaryDir dir_;
};

}  // namespace testsupport

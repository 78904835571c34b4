#pragma once

#include <QDirIterator>
#include <QFile>

#include <objectstore/objectstore.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "local_database/model/model.h"

namespace modeltest {

// The binding of T in a model without secrets (tokens are then left out of records).
template <class T>
const objectstore::EntityDef<T>& plainBinding() {
  static const objectstore::ModelDefinition definition = localdb::getObjectBoxModel(nullptr);
  for (const auto& binding : definition.bindings()) {
    if (binding->type() == typeid(T)) return static_cast<const objectstore::EntityDef<T>&>(*binding);
  }
  throw std::logic_error("no binding");
}

template <class T>
std::vector<uint8_t> recordOf(const T& object) {
  objectstore::detail::RecordWriter writer;
  plainBinding<T>().write(object, writer);
  return std::vector<uint8_t>(writer.data(), writer.data() + writer.size());
}

// Whether any file under `dir` holds the bytes of `text`.
inline bool anyFileContains(const QString& dir, const std::string& text) {
  QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    if (file.open(QIODevice::ReadOnly) && file.readAll().contains(QByteArray::fromStdString(text))) return true;
  }
  return false;
}

}  // namespace modeltest

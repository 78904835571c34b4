#pragma once

#include <vector>

#include "app/file/list/widget/file_widget.h"

namespace app {

// The table-row form of a file item: the label stripe, then cells of fixed weights in
// alternating shades (code, date, customer, length, floor, rooms, prices, address, registrar,
// status icons, notes). The optional cells follow the row's own file.
class FOLVAN_APP_EXPORT FileItemRowDesktop : public FileWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 64;
  static constexpr double kRowHeight = 62;

  FileItemRowDesktop(repository::ApplicationRepository& repository, FileListBloc* bloc,
                     std::shared_ptr<const FileListState> state, localdb::FileModel model, int index,
                     QWidget* parent = nullptr)
      : FileWidget(repository, bloc, std::move(state), std::move(model), index, parent) {
    setRowForm();
  }

  // The cells of this row, by name, with their weights.
  struct Cell {
    QString name;
    int weight = 1;
  };
  std::vector<Cell> cells() const;
  // Where a cell stands; empty when the row has no such cell.
  QRectF cellRect(const QString& name) const;

  QSize sizeHint() const override { return {1200, kHeight}; }
  QRectF notesArea() const override { return cellRect(QStringLiteral("notes")); }

 protected:
  void paintContent(QPainter& painter, const QRectF& area) override;
};

}  // namespace app

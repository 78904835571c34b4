#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/file/list/widget/file_widget.h"

namespace app {

// The table-row form of a file item: the label stripe, then cells of fixed weights in
// alternating shades (code, date, customer, length, floor, rooms, prices, address, registrar,
// status icons, notes). The cells are the page's columns, the ones its header names, whatever the
// row's own file is: a value the file lacks leaves its cell empty, and a price the header's
// title does not name carries its own title in the cell.
class FOLVAN_APP_EXPORT FileItemRowDesktop : public FileWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 64;
  static constexpr double kRowHeight = 62;
  // The label stripe at the row's right edge, before the cells.
  static constexpr int kStripe = 10;

  FileItemRowDesktop(repository::ApplicationRepository& repository, FileListBloc* bloc,
                     std::shared_ptr<const FileListState> state, localdb::FileModel model, int index,
                     QWidget* parent = nullptr)
      : FileWidget(repository, bloc, std::move(state), std::move(model), index, parent) {
    setRowForm();
  }

  // A column of the table: its name, its share of the width and the header's title over it
  // (none over the prices of a page of every trade, where each row names its own).
  struct Cell {
    QString name;
    int weight = 1;
    QString title;
  };
  // The columns of a page of a trade and property type (none or -1: every one). A page of every
  // kind has the floor and rooms columns, which its files of other kinds leave empty.
  static std::vector<Cell> columns(std::optional<std::int64_t> tradeType, std::optional<std::int64_t> propertyType);
  // The cells of this row: the columns of its page.
  std::vector<Cell> cells() const;
  // The title drawn with a price in this row's cell: the file's own, where the header's title
  // over the cell does not name it; else none.
  QString priceCaption(const QString& name) const;
  // Where a cell stands; empty when the row has no such cell.
  QRectF cellRect(const QString& name) const;

  QSize sizeHint() const override { return {1200, kHeight}; }
  QRectF notesArea() const override { return cellRect(QStringLiteral("notes")); }

 protected:
  void paintContent(QPainter& painter, const QRectF& area) override;
};

}  // namespace app

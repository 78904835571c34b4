#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "local_database/entities/form_card.h"
#include "local_database/entities/form_input.h"
#include "local_database/models/file_model.h"
#include "local_database/models/user_model.h"

namespace repository {
class ApplicationRepository;
}

namespace app {

enum class PrintStatus {
  open,      // nothing read yet
  normal,    // the sheet can be drawn
  notFound,  // no stored file for the id, or no form card for it: the page says so and closes
};

struct PrintState {
  PrintStatus status = PrintStatus::open;
  std::optional<localdb::UserModel> user;
  std::optional<localdb::FileModel> file;
  std::vector<localdb::FormInput> inputs;  // the first card's inputs the table shows, in form order
  std::vector<localdb::FormCard> cards;    // the other cards with something to print; `values` holds the item texts
  int inputCount = 0;
  int rowCount = 0;  // rows of four after the table's first row
  bool description = true;
  bool contactInfo = true;
  bool price = true;
  bool address = true;
  bool businessInfo = true;
  QByteArray logo;  // PNG
};

struct PrintInitialEvent {
  QString fileId;  // the file's server id
};

struct PrintShowEvent {
  bool description = true;
  bool contactInfo = true;
  bool price = true;
  bool address = true;
  bool businessInfo = true;
  bool operator==(const PrintShowEvent&) const = default;
};

// The inputs table after its first row: the input numbers of each row. A row never holds one
// input alone when the row before can give up its fourth.
FOLVAN_APP_EXPORT std::vector<std::vector<int>> printInputRows(int inputCount);
FOLVAN_APP_EXPORT int printRowCount(int inputCount);
// The first card's inputs that the sheet's table shows: without the district, contact, code,
// address and city inputs, and without the price inputs when `price` is off.
FOLVAN_APP_EXPORT std::vector<localdb::FormInput> printInputs(localdb::FormCard& card, bool price);
// The texts a card prints as items for the file, in toggle order.
FOLVAN_APP_EXPORT std::vector<std::string> printItemTexts(localdb::FormCard& card, const localdb::FileModel& file);

// The state holder of the print page: reads the file, the signed-in user and the form from the
// store (no server call) and keeps the five switches of the sheet.
class FOLVAN_APP_EXPORT PrintBloc : public Bloc<PrintState> {
 public:
  explicit PrintBloc(repository::ApplicationRepository& repository);

 private:
  OwnedTask<> onInitial(PrintInitialEvent event);
  OwnedTask<> onShow(PrintShowEvent event);

  repository::ApplicationRepository& repository_;
};

}  // namespace app

/*
 * Builds the state of a print sheet for one file: its input fields, the option texts of its form
 * cards, the current user and a logo. onInitial looks the file up, loads the cards for its trade
 * and property type, filters the first card's inputs and turns the other cards into texts. onShow
 * then applies the display switches and filters the inputs again when the price switch flips, for
 * which it needs the file stored by onInitial. Both change a copy of the state and publish it with
 * emitState. The free functions hold the filtering and the row layout and touch no bloc state.
 */
#include "app/file/print/print_bloc.h"

#include <QFile>

#include <algorithm>
#include <charconv>

#include "local_database/util/util.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/file_repository.h"
#include "repository/form_repository.h"

namespace app {

namespace {

// Trade types 5 to 8 and 13 to 16 take a toggle's request title; 9 to 12 between them do not.
bool isRequest(std::int64_t tradeType) { return (tradeType >= 5 && tradeType <= 8) || (tradeType >= 13 && tradeType <= 16); }

std::string shownTitle(const localdb::FormToggle& toggle, bool request) {
  return (request ? toggle.requestTitle : toggle.title).value_or(std::string());
}

// A toggle without a key never counts as set; a missing parent key is looked up as an empty
// string.
bool isSet(const localdb::FileModel& file, const localdb::FormToggle& toggle) {
  if (!toggle.key) return false;
  return !file.getAttribute(std::to_string(*toggle.key), toggle.parentKey.value_or(std::string())).empty();
}

// A whole number above 0, else nothing.
std::optional<std::int64_t> positiveWhole(const std::string& text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  // The whole text must be consumed: "12a" and "1.5" stop early and give nothing, as do "0", "-3"
  // and a number too large for 64 bits.
  if (text.empty() || error != std::errc() || at != end || value <= 0) return std::nullopt;
  return value;
}

// The first card's filtered inputs for the file's folded trade type; nothing without a card.
std::optional<std::vector<localdb::FormInput>> firstCardInputs(std::vector<localdb::FormCard>& cards, bool price) {
  // Nothing means there is no card, while a card whose inputs are all filtered out still gives an
  // empty list.
  if (cards.empty()) return std::nullopt;
  return printInputs(cards.front(), price);
}

}  // namespace

// The first two inputs are left out of the rows, and the rest are rounded up to rows of four: 6
// inputs give (4 + 3) / 4 = 1 row, 7 give 8 / 4 = 2.
int printRowCount(int inputCount) { return inputCount <= 2 ? 0 : (inputCount - 2 + 3) / 4; }

// Gives the input indexes of each row, starting at index 2. A last row that would hold a single
// input borrows one from the row before: with 7 inputs the rows are 2, 3, 4 and 5, 6 instead of 2
// to 5 and 6.
std::vector<std::vector<int>> printInputRows(int inputCount) {
  std::vector<std::vector<int>> rows;
  for (int i = 0; i < printRowCount(inputCount); ++i) {
    int start = 4 * i + 2;
    // The `i >= 1` guard matters for 3 inputs, where the only row has no earlier row to borrow
    // from and must keep just index 2.
    if (i >= 1 && inputCount == 4 * i + 3) start = 4 * i + 1;
    std::vector<int> row;
    for (int n = start; n < std::min(start + 4, inputCount); ++n) row.push_back(n);
    // The other half of the borrowing: this row gives up its last index, which the next row starts
    // with. Changing one condition without the other would print an input twice or drop it.
    if (inputCount == start + 5 && row.size() == 4) row.pop_back();
    rows.push_back(std::move(row));
  }
  return rows;
}

// Keeps the card's order. Address and city are dropped by key under any parent, and the price
// group only when `price` is false.
std::vector<localdb::FormInput> printInputs(localdb::FormCard& card, bool price) {
  std::vector<localdb::FormInput> out;
  for (const localdb::FormInput& input : card.inputs) {
    const std::string parent = input.parentKey.value_or("");
    const std::string key = input.key.value_or("");
    if (parent == "district" || parent == "customer" || parent == "guard" || parent == "code") continue;
    if (key == "address" || key == "city") continue;
    if (!price && parent == "price") continue;
    out.push_back(input);
  }
  return out;
}

std::vector<std::string> printItemTexts(localdb::FormCard& card, const localdb::FileModel& file) {
  const std::int64_t trade = file.file()->tradeType;
  const bool request = isRequest(trade);
  std::vector<std::string> items;
  for (std::size_t i = 0; i < card.toggles.size(); ++i) {
    localdb::FormToggle& toggle = card.toggles[i];
    const std::string parent = toggle.parentKey.value_or("");
    // These titles are added without looking at the file's attributes, and the toggle's
    // attachments are skipped.
    if (parent == "hashtag" || parent == "district") {
      items.push_back(shownTitle(toggle, request));
      continue;
    }
    if (isSet(file, toggle)) items.push_back(shownTitle(toggle, request));
    // Attachments are checked on their own, so they can be listed even when their toggle is not
    // set.
    for (const localdb::FormToggle& attached : toggle.attachedToggles)
      if (isSet(file, attached)) items.push_back(shownTitle(attached, request));
    for (const localdb::FormInput& input : toggle.attachedInputs) {
      if (input.parentKey.value_or("") == "tenant") continue;
      // Any key containing "price" is left out whatever the price switch says, so onShow need not
      // rebuild the card texts when it flips.
      if (input.key.value_or("").find("price") != std::string::npos) continue;
      const std::string value = file.getAttribute(input.key.value_or(""), input.parentKey.value_or(""));
      const auto number = positiveWhole(value);
      if (!number) continue;
      items.push_back(input.getTitle(trade) + " " +
                      (input.currency ? localdb::Util::putComma(*number) : std::to_string(*number)));
    }
  }
  // A counter's value is the user's data as much as an option: it prints as the details show it.
  if (card.stepper.hasTarget()) {
    if (const auto stepper = card.stepper.target()) {
      const auto count = positiveWhole(file.getAttribute(stepper->key.value_or(""), stepper->parentKey.value_or("")));
      if (count) items.push_back(stepper->getTitle(trade) + " " + std::to_string(*count));
    }
  }
  return items;
}

PrintBloc::PrintBloc(repository::ApplicationRepository& repository)
    : Bloc<PrintState>(PrintState{}), repository_(repository) {
  on<PrintInitialEvent>([this](PrintInitialEvent e) { return onInitial(std::move(e)); });
  on<PrintShowEvent>([this](PrintShowEvent e) { return onShow(e); });
}

OwnedTask<> PrintBloc::onInitial(PrintInitialEvent event) {
  const auto file = repository_.fileRepository().findByServerId(event.fileId.toStdString());
  PrintState next = state();
  std::vector<localdb::FormCard> cards;
  if (file) cards = repository::FormRepository(repository_.folvanDatabase()).findCards(file->tradeType(), file->file()->propertyType);
  const auto inputs = firstCardInputs(cards, next.price);
  // Without a file no cards were loaded, so `inputs` is empty as well; both cases end as notFound
  // with the other fields as they were.
  if (!file || !inputs) {
    next.status = PrintStatus::notFound;
    emitState(std::move(next));
    co_return;
  }
  next.user = repository_.accountRepository().getCurrentUserModel();
  next.file = *file;
  next.inputs = *inputs;
  next.inputCount = int(next.inputs.size());
  next.rowCount = printRowCount(next.inputCount);
  next.cards.clear();
  // Card 0 already supplied the inputs, so the texts start at card 1, and cards without any text
  // are dropped.
  for (std::size_t i = 1; i < cards.size(); ++i) {
    localdb::FormCard& card = cards[i];
    card.values = printItemTexts(card, *file);
    if (!card.values.empty()) next.cards.push_back(card);
  }
  QFile logo(QStringLiteral(":/folvan/image/general/img_logo_type.png"));
  if (logo.open(QIODevice::ReadOnly)) next.logo = logo.readAll();
  next.status = PrintStatus::normal;
  emitState(std::move(next));
}

OwnedTask<> PrintBloc::onShow(PrintShowEvent event) {
  PrintState next = state();
  // Compared before the new switch is stored below; the other switches don't affect which inputs
  // are listed, so they need no reload.
  if (event.price != next.price && next.file) {
    auto cards = repository::FormRepository(repository_.folvanDatabase()).findCards(next.file->tradeType(), next.file->file()->propertyType);
    if (const auto inputs = firstCardInputs(cards, event.price)) {
      next.inputs = *inputs;
      next.inputCount = int(next.inputs.size());
      next.rowCount = printRowCount(next.inputCount);
    }
  }
  next.description = event.description;
  next.contactInfo = event.contactInfo;
  next.price = event.price;
  next.address = event.address;
  next.businessInfo = event.businessInfo;
  emitState(std::move(next));
  co_return;
}

}  // namespace app

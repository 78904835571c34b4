/*
 * Fills the text slots of an Instagram post template from a property file and the current user,
 * and drives the screen that picks the template. The initial event carries a JSON query with the
 * file's id; the bloc decodes it, loads the user and the file, and emits both in a state asking
 * for a template. Template events then only change the number and status in that state. The slot
 * builder is a free function that reads no bloc state, so its result depends on its arguments
 * alone.
 */
#include "app/file/instagram/instagram_bloc.h"

#include <charconv>

#include "local_database/entities/city.h"
#include "local_database/entities/file.h"
#include "local_database/entities/personal_info.h"
#include "local_database/entities/user.h"
#include "local_database/util/util.h"
#include "platform/json_input.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/file_repository.h"

namespace app {

namespace {

const QString kInstagramNone = QStringLiteral("---");

QString instagramText(const std::string& text) { return QString::fromStdString(text); }

// The text, or "---" when it is missing or empty.
QString instagramOrNone(const std::optional<std::string>& text) {
  return text && !text->empty() ? QString::fromStdString(*text) : kInstagramNone;
}

// Codes outside both groups yield an empty word, so the room count then stands without a noun.
QString instagramRoomWord(std::int64_t property) {
  switch (property) {
    case 50: case 51: case 52: case 56: case 57: case 59: return QStringLiteral(" خواب ");
    case 54: return QStringLiteral(" اتاق ");
    default: return {};
  }
}

// Works the other way round from the room word: the listed kinds get nothing and any other code,
// even an unknown one, gets the floor word. Code 51, for example, has a room word but no floor
// word.
QString instagramFloorWord(std::int64_t property) {
  switch (property) {
    case 51: case 52: case 53: case 55: case 57: case 58: return {};
    default: return QStringLiteral(" طبقه ");
  }
}

// The slot builder only tests whether this is empty, to learn if the kind has a build year; the
// words themselves are not shown there.
QString instagramAgeWords(std::int64_t property) {
  switch (property) {
    case 53: case 55: case 57: case 58: return {};
    default: return QStringLiteral(" سال ساخت ");
  }
}

// The unit after the part price and the word after the whole price, by the stored trade code.
std::pair<QString, QString> instagramPriceWords(std::int64_t trade) {
  const auto [part, whole] = localdb::FileModel::priceTitles(trade);
  return {QString::fromStdString(part), QString::fromStdString(whole)};
}

// Succeeds only if the entire text is one number in range: "1372" gives 1372, while "1372a", "
// 1372" and "" give nullopt, because from_chars skips no blanks and must stop exactly at the end.
std::optional<std::int64_t> instagramWhole(const std::string& text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || at != end) return std::nullopt;
  return value;
}

}  // namespace

QString InstagramOpenModel::toJson() const { return QStringLiteral("{\"file_id\":%1}").arg(fileId); }

// Reads back what toJson writes, such as {"file_id":42}. Malformed text, a non-object, a missing
// key, "42" in quotes or 42.0 all give nullopt.
std::optional<InstagramOpenModel> InstagramOpenModel::fromJson(const QString& text) {
  // Must be a named local: the string_view handed to the parser points into its buffer.
  const QByteArray bytes = text.toUtf8();
  const auto json = platform::parseJsonInput(std::string_view(bytes.constData(), std::size_t(bytes.size())));
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  const auto it = json.find("file_id");
  if (it == json.end() || !it->is_number_integer()) return std::nullopt;
  return InstagramOpenModel{it->get<std::int64_t>()};
}

// Array indexes start at 0 while the numbers in the comments below start at 1, so slot 1 is
// texts[0].
InstagramSlots instagramSlotTexts(const std::optional<localdb::FileModel>& file,
                                  const std::optional<localdb::UserModel>& user, std::int64_t jalaliYear) {
  InstagramSlots texts;
  // Filling first lets each branch below write only what it knows; any slot left alone keeps
  // "---".
  texts.fill(kInstagramNone);
  texts[23] = QStringLiteral("هر چه می خواهد دل تنگت بگو");
  // Null both when no file was passed and when the model holds none; either way the file's slots
  // are skipped.
  const localdb::File* f = file ? file->file().get() : nullptr;

  // 1: the file's city, else the user's.
  std::shared_ptr<localdb::City> city = f ? f->city.target() : nullptr;
  if (!city && user) city = user->user.city.target();
  if (city) texts[0] = instagramOrNone(city->title);

  if (f) {
    // 2: the first district; the store ends every name with the separator.
    if (f->districts && !f->districts->empty() && f->districtNames && !f->districtNames->empty()) {
      const std::string& names = *f->districtNames;
      // With no separator, find returns npos and substr keeps the whole string; "A#,#,#,#B#,#,#,#"
      // gives "A".
      texts[1] = instagramText(names.substr(0, names.find("#,#,#,#")));
    }
    const std::int64_t property = f->propertyType;
    texts[2] = instagramText(localdb::Util::getTradeName(f->tradeType));
    texts[3] = instagramText(localdb::Util::getPropertyName(property));
    // A fact the file does not give reads "---", not its unit alone; a price of 0 is none given.
    const auto given = [](const std::string& value) { return !value.empty(); };
    // Compares text, so only exactly "0" counts as no price.
    const auto priced = [](const std::string& value) { return !value.empty() && value != "0"; };
    if (given(file->getLength()))
      texts[4] = instagramText(file->getLength()) + QStringLiteral(" ") + QStringLiteral(" متری");
    if (given(file->getRoom()))
      texts[5] = instagramText(file->getRoom()) + QStringLiteral(" ") + instagramRoomWord(property);
    // Here the word comes before the value, unlike the length and room slots.
    if (given(file->getFloor()))
      texts[6] = instagramFloorWord(property) + QStringLiteral(" ") + instagramText(file->getFloor());
    // The build year under its own title ("سال ساخت 1372"); none where the kind has none or the
    // file does not say.
    const std::optional<std::int64_t> built = instagramWhole(file->getBuildYear());
    if (built && !instagramAgeWords(property).isEmpty()) texts[7] = QStringLiteral("سال ساخت ") + QString::number(*built);
    const auto [unit, word] = instagramPriceWords(f->tradeType);
    if (priced(file->getPartPrice()))
      texts[16] = instagramText(localdb::Util::putComma(std::nullopt, file->getPartPrice())) + QStringLiteral(" ") + unit;
    if (priced(file->getWholePrice()))
      texts[17] = instagramText(localdb::Util::putComma(std::nullopt, file->getWholePrice())) + QStringLiteral(" ") + word;
    texts[18] = QStringLiteral("کد : ") + instagramText(file->getAutoFileCode());
  }

  if (user) {
    texts[19] = instagramOrNone(user->manager().businessName);
    texts[21] = instagramOrNone(user->user.fullName);
    // The agency's name beside its landline, the user's name beside his mobile.
    if (const auto info = user->user.info.target()) {
      texts[20] = instagramOrNone(info->phone1);
      texts[22] = instagramOrNone(info->mobile1);
    }
  }
  return texts;
}

InstagramBloc::InstagramBloc(repository::ApplicationRepository& repository)
    : Bloc<InstagramState>(InstagramState{}), repository_(repository) {
  // The event is moved into a by-value parameter, so the coroutine frame owns it for as long as
  // the task runs.
  on<InstagramInitialEvent>([this](InstagramInitialEvent e) { return onInitial(std::move(e)); });
  on<InstagramTemplateEvent>([this](InstagramTemplateEvent e) { onTemplateSelected(e); });
}

OwnedTask<> InstagramBloc::onInitial(InstagramInitialEvent event) {
  const auto open = InstagramOpenModel::fromJson(event.query);
  // An unreadable query ends here with nothing emitted, so the state stays as it was.
  if (!open) co_return;
  localdb::UserModel user = repository_.accountRepository().getCurrentUserModel();
  const repository::FileRepository files = repository_.fileRepository();
  std::optional<localdb::FileModel> file = co_await files.getFileByLocalId(open->fileId);
  // Copied after the await on purpose: a template event handled during the load may have changed
  // the state, and an earlier copy would put the old templateNumber back.
  InstagramState next = state();
  next.status = InstagramStatus::selectTemplate;
  next.user = std::move(user);
  // May be empty when no file was found; the state still moves on to template selection, and
  // instagramSlotTexts accepts an empty file.
  next.file = std::move(file);
  emitState(std::move(next));
}

// Number 3 gives status normal with template 3; 0 or less returns to the selection status, and
// that number is stored too. The loaded user and file carry over through the copied state.
void InstagramBloc::onTemplateSelected(InstagramTemplateEvent event) {
  InstagramState next = state();
  next.status = event.number < 1 ? InstagramStatus::selectTemplate : InstagramStatus::normal;
  next.templateNumber = event.number;
  emitState(std::move(next));
}

}  // namespace app

// The file notes page over the server double: its title, the details pane by window width,
// the palette, the visit dialog's composition and its road to a posted visit card, the visit
// card's look and the applicant's file, and the media dialog's kinds and upload.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include "app/navigation/router.h"
#include "app/common/chat/f_chat_view.h"
#include "app/common/dialog/base_dialog.h"
#include "app/common/widget/color_circle.h"
#include "app/common/widget/f_action_bar.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_input_view.h"
#include "app/common/widget/lottie_view.h"
#include "app/file/note/dialog/media_note_dialog.h"
#include "app/file/note/dialog/visit_note_dialog.h"
#include "app/file/note/file_note_page.h"
#include "app/file/note/model/file_note_open_model.h"
#include "local_database/api/file_db_api.h"
#include "local_database/entities/file.h"
#include "main_shelves_test_bed.h"
#include "repository/file_repository.h"

#include <gtest/gtest.h>

namespace {

using app::FileNotePage;
using app::VisitNoteDialog;
using app::VisitNoteMessage;
using app::VisitNoteMessageCard;
using app::VisitNoteType;
using repotest::Json;

const std::string kNotesFileId = "5e0000000000000000001001";  // the manager's sale (code 1001), with two notes

// Built in memory only and not put in the store, which is enough for the dialog's static helpers.
// An empty name leaves the customer's name unset instead of storing an empty one, so the text for
// a nameless candidate can be tested.
localdb::FileModel visitCandidateFile(std::int64_t code, const std::string& serverId, const std::string& name = "") {
  localdb::File f;
  f.autoCode = code;
  f.serverId = serverId;
  if (!name.empty()) f.customerName = name;
  return repository::FileRepository::getFileModel(f);
}

TEST(VisitNoteDialogTest, ComposesTheCodeTheCandidateAndTheMoment) {
  const localdb::FileModel c512 = visitCandidateFile(512, "srv512");
  // The two optional fields tell two outcomes apart: no applicantCode means the visit is refused
  // altogether, while no applicantId means it is accepted but linked to no file.
  struct Case {
    const char* name;
    QString code;
    bool withCandidate;
    std::optional<std::string> applicantCode;  // none: refused
    std::optional<std::string> applicantId;
  };
  // The candidate's id is kept only while the cleaned code still equals the candidate's code.
  // "#512 " and the Persian digits both come down to 512 and keep srv512, whereas 513 is accepted
  // as typed without an id. Blanks alone are refused even with a candidate given.
  const Case cases[] = {
      {"blank", QStringLiteral("   "), true, std::nullopt, std::nullopt},
      {"no candidate", QStringLiteral("77"), false, "77", std::nullopt},
      {"picked candidate", QStringLiteral("512"), true, "512", "srv512"},
      {"changed by hand", QStringLiteral("513"), true, "513", std::nullopt},
      {"number sign and spaces", QStringLiteral("#512 "), true, "512", "srv512"},
      {"persian digits", QStringLiteral("۵۱۲"), true, "512", "srv512"},
      {"letters only", QStringLiteral(" abc "), false, "abc", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto visit = VisitNoteDialog::compose(c.code, c.withCandidate ? &c512 : nullptr, VisitNoteType::phone,
                                                QStringLiteral("  desc "), 1234);
    // An assertion, because the lines below read the visit's fields. Refused cases agree here and
    // are then skipped.
    ASSERT_EQ(visit.has_value(), c.applicantCode.has_value()) << c.name;
    if (!visit) continue;
    EXPECT_EQ(visit->applicantCode, *c.applicantCode) << c.name;
    EXPECT_EQ(visit->applicantId, c.applicantId) << c.name;
    EXPECT_EQ(visit->visitType, VisitNoteType::phone) << c.name;
    EXPECT_EQ(visit->description, "desc") << c.name;
    EXPECT_EQ(visit->visitTimestamp, 1234) << c.name;
  }
  EXPECT_EQ(VisitNoteDialog::candidateText(c512), QStringLiteral("#512  •  بدون نام"));
  EXPECT_EQ(VisitNoteDialog::candidateText(visitCandidateFile(7, "x", "Ali")), QStringLiteral("#7  •  Ali"));

  // A date chosen after a time keeps the time; seconds go at the first choice.
  const QDateTime start(QDate(2024, 3, 5), QTime(9, 41, 27, 300));
  // 9:41:27.300 becomes 17:05:00.000 on the same day. The result then goes into withDay(), which
  // takes the date from midnight of 1 April and the time from the first value, giving 1 April
  // 17:05.
  const std::int64_t timed = VisitNoteDialog::withTime(start.toMSecsSinceEpoch(), 17, 5);
  EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(timed), QDateTime(QDate(2024, 3, 5), QTime(17, 5)));
  const std::int64_t day = QDateTime(QDate(2024, 4, 1), QTime(0, 0)).toMSecsSinceEpoch();
  EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(VisitNoteDialog::withDay(timed, day)),
            QDateTime(QDate(2024, 4, 1), QTime(17, 5)));
}

TEST(MediaNoteDialogTest, TellsTheKindByTheExtensionInAnyCase) {
  // None of these files has to exist, as the kind is told from the path alone. Upper case counts
  // the same as lower, and a name without an extension or with an unlisted one is a document.
  const std::pair<const char*, app::MediaType> cases[] = {
      {"/tmp/PHOTO.JPG", app::MediaType::image}, {"/tmp/a.heic", app::MediaType::image},
      {"/tmp/clip.MOV", app::MediaType::video},  {"/tmp/voice.m4a", app::MediaType::audio},
      {"/tmp/README", app::MediaType::document}, {"/tmp/sheet.xlsx", app::MediaType::document},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(app::MediaNoteDialog::kindOf(QString::fromLatin1(path)), kind) << path;
}

TEST(FileNotePageLayoutTest, DetailsPaneAndPaletteMarginsFollowTheWindow) {
  // The two widths sit directly on either side of the limit: the details pane needs more than 1000
  // pixels, and exactly 1000 is not enough.
  EXPECT_FALSE(FileNotePage::hasDetails(1000));
  EXPECT_TRUE(FileNotePage::hasDetails(1001));
  // The margins are computed as doubles, so they are compared within a tolerance and not for
  // equality.
  EXPECT_NEAR(FileNotePage::paletteMargin(1200), 22.7, 1e-9);
  EXPECT_NEAR(FileNotePage::paletteMargin(800), 22.5, 1e-9);
}

// Runs the whole page on the signed-in world with the store filled as for the bloc, but leaves
// opening it to the test, since the window width is part of what is tested. Widgets are found by
// object name, and posted notes are read from the double's request log.
class FileNotePageTest : public mainshelves::SignedInScreen {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    // A static switch shared by all pages, set before one is built. With animation off, the
    // palette stands at its final place as soon as the state changes, so its position can be
    // compared at once.
    FileNotePage::animate = false;
    const auto reply = world.call("GET", QStringLiteral("v1/initial/property?page=1"), {},
                                  QByteArray::fromStdString(db().currentUser()->accessToken.value_or("")));
    ASSERT_EQ(reply.status, 200);
    const Json files = repotest::toJson(reply.json());
    for (const Json& record : files.at("data")) localdb::FileDbApi(db()).saveFile(record);
    ASSERT_TRUE(repotest::await(app->initialRepository().getFileNotes(1)).succeeded());
    clearRequests();
  }
  void TearDown() override {
    // The page was built on the app, so it has to go before the base class takes the app down.
    page.reset();
    SignedInScreen::TearDown();
  }
  localdb::FolvanDatabase& db() const { return app->folvanDatabase(); }

  // Its assertions leave only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE.
  // The page is really shown, because isVisible() is false for every child of a hidden window.
  void open(int width) {
    const auto file = localdb::FileDbApi(db()).findByServerId(kNotesFileId);
    ASSERT_TRUE(file.has_value());
    fileId = file->id;
    autoCode = file->autoCode;
    page = std::make_unique<FileNotePage>(*app, app::FileNoteOpenModel{file->id}.toJsonText());
    page->resize(width, 800);
    page->show();
    ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().status == app::FileNoteStatus::normal; }));
    // The state is ready before the widgets have caught up with it. Handling the pending events
    // lets layout and visibility settle before a test looks at them.
    QApplication::processEvents();
  }
  // Searches all widgets of the application, so it does not depend on which window is the dialog's
  // parent. Hidden bodies are passed over, so a closed dialog that still exists is not mistaken
  // for an open one. Null means no dialog is showing.
  QWidget* dialogBody() const {
    for (QWidget* w : QApplication::allWidgets())
      if (w->objectName() == QLatin1String(app::BaseDialog::bodyName) && w->isVisible()) return w;
    return nullptr;
  }
  // Gives null both when no dialog is open and when the open one has no such child. The tests use
  // this to wait for a dialog to appear and to check that a part is absent.
  template <typename T>
  T* inDialog(const char* name) const {
    QWidget* body = dialogBody();
    return body ? body->findChild<T*>(QString::fromLatin1(name)) : nullptr;
  }
  void tap(QWidget* w) {
    // A missing widget fails the test here with a message instead of crashing in the click below.
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    QApplication::processEvents();
  }
  // Compares only what follows the bar, so the text is found whatever status the toast was shown
  // with.
  bool toastShown(const QString& text) const {
    for (const QString& t : shownToasts())
      if (t.endsWith(QLatin1Char('|') + text)) return true;
    return false;
  }
  std::vector<Json> posts() const {
    std::vector<Json> out;
    for (const Json& r : requests(QStringLiteral("propertyNote")))
      if (r.at("method") == "POST") out.push_back(r.at("body"));
    return out;
  }

  std::unique_ptr<FileNotePage> page;
  // The store's own id, filled in by open() together with the code. It is not the server id in
  // kNotesFileId.
  std::int64_t fileId = 0;
  std::int64_t autoCode = 0;
};

TEST_F(FileNotePageTest, TitleDetailsPaneVisitButtonAndPalette) {
  // Before anything loads: the title alone, no visit button.
  {
    // The empty query names no file, so this page stays without one. It is never shown, and
    // isVisible() would then be false for all its children. isVisibleTo() asks instead whether the
    // button would appear if the page did.
    FileNotePage bare(*app, QStringLiteral("{}"));
    EXPECT_EQ(bare.title(), QStringLiteral("یادداشت های فایل"));
    EXPECT_FALSE(bare.visitButton()->isVisibleTo(&bare));
  }
  ASSERT_NO_FATAL_FAILURE(open(1200));
  EXPECT_EQ(page->title(), QStringLiteral("یادداشت های فایل ") + QString::number(autoCode));
  EXPECT_TRUE(page->visitButton()->isVisible());
  ASSERT_TRUE(page->detailsPane()->isVisible());
  // In the right-to-left page the details stand on the right.
  EXPECT_GT(page->detailsPane()->mapTo(page.get(), QPoint()).x(), page->width() / 2);
  // The file has two notes, so the animation for an empty list must stay hidden.
  EXPECT_FALSE(page->emptyAnimation()->isVisible());

  // One pixel less than the pane needs, on the page that is already open, so this checks that the
  // pane follows a resize and is not settled only once at the start.
  page->resize(1000, 800);
  QApplication::processEvents();
  EXPECT_FALSE(page->detailsPane()->isVisible());

  // The palette opens, a colour moves the check mark and keeps it open, a second tap closes it.
  const int hiddenY = page->palette()->y();
  // The event carries the wanted value and does not toggle by itself, so the current one is read
  // and inverted here.
  page->bloc().add(app::FileNoteShowPaletteEvent{!page->bloc().state().showPalette});
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().showPalette; }));
  // The y axis points down, so a smaller y means the palette has moved up from where it was
  // hidden.
  EXPECT_LT(page->palette()->y(), hiddenY);
  // A click on circle 4 must reach the bloc and come back: the check mark, the wallpaper and the
  // state all have to show index 4.
  page->paletteCircles()[4]->click();
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().wallpaperColor == 4; }));
  EXPECT_TRUE(page->paletteCircles()[4]->isSelected());
  EXPECT_FALSE(page->paletteCircles()[1]->isSelected());
  EXPECT_TRUE(page->bloc().state().showPalette);
  EXPECT_EQ(page->wallpaper()->colorIndex(), 4);
  page->bloc().add(app::FileNoteShowPaletteEvent{!page->bloc().state().showPalette});
  ASSERT_TRUE(repotest::waitFor([&] { return !page->bloc().state().showPalette; }));
  EXPECT_EQ(page->palette()->y(), hiddenY);
}

TEST_F(FileNotePageTest, TheVisitDialogRefusesABlankCodeThenPostsAVisitShownAsACard) {
  ASSERT_NO_FATAL_FAILURE(open(1200));
  // Only the number is kept, because the list in the state is replaced when the visit is added.
  const auto before = page->bloc().state().notes.size();
  page->visitButton()->click();
  QApplication::processEvents();
  ASSERT_TRUE(repotest::waitFor([&] { return inDialog<QWidget>(VisitNoteDialog::submitName) != nullptr; }));
  // Whether there are candidates depends on the loaded file, so the test takes the answer from the
  // state. Either way the dialog must show exactly one of the two: the list to choose from or the
  // notice that there is none.
  const bool candidates = !page->bloc().state().matchCandidates.empty();
  EXPECT_EQ(inDialog<QWidget>(VisitNoteDialog::noCandidatesName) != nullptr, !candidates);
  EXPECT_EQ(inDialog<QComboBox>(VisitNoteDialog::candidatesName) != nullptr, candidates);

  // Submitting with the code still blank shows the toast, keeps the dialog open and posts nothing,
  // so the user loses none of the form.
  tap(inDialog<QWidget>(VisitNoteDialog::submitName));
  EXPECT_TRUE(toastShown(VisitNoteDialog::blankCodeText()));
  ASSERT_NE(dialogBody(), nullptr);
  EXPECT_TRUE(posts().empty());

  auto* code = inDialog<app::FInputView2>(VisitNoteDialog::codeName);
  ASSERT_NE(code, nullptr);
  // The keys go to the editor inside the input view, since that is the widget that takes the text.
  QTest::keyClicks(code->editor(), QStringLiteral("777"));
  auto* description = inDialog<app::FInputView2>(VisitNoteDialog::descriptionName);
  QTest::keyClicks(description->editor(), QStringLiteral("liked the view"));
  tap(inDialog<QWidget>(VisitNoteDialog::submitName));
  // One more note is expected, not two, so the server's echo must not add the visit a second time.
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().notes.size() == before + 1; }));
  EXPECT_TRUE(repotest::waitFor([&] { return dialogBody() == nullptr; }));
  const auto sent = posts();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].at("type"), 1);
  const std::string message = sent[0].at("message").get<std::string>();
  // The prefix has to stand at the very start of the message, as it marks a text note as a visit.
  // The fields are then read back with tryParse() to show that what was typed survived the
  // encoding.
  EXPECT_EQ(message.rfind(VisitNoteMessage::kPrefix, 0), 0u) << message;
  const auto visit = VisitNoteMessage::tryParse(message);
  ASSERT_TRUE(visit.has_value());
  EXPECT_EQ(visit->applicantCode, "777");
  EXPECT_EQ(visit->description, "liked the view");

  VisitNoteMessageCard* card = nullptr;
  // The card is built by the chat view some time after the state has changed, so the search is
  // repeated until it turns up.
  ASSERT_TRUE(repotest::waitFor([&] {
    card = page->findChild<VisitNoteMessageCard*>();
    return card != nullptr;
  }));
  EXPECT_TRUE(card->own());
  ASSERT_NE(card->applicantRow(), nullptr);

  // Opening it again shows an empty form.
  page->visitButton()->click();
  QApplication::processEvents();
  // The first dialog was seen to close above, so a code field in a visible body belongs to the new
  // one. Both fields must be empty, with nothing left from the visit just sent.
  ASSERT_TRUE(repotest::waitFor([&] { return inDialog<app::FInputView2>(VisitNoteDialog::codeName) != nullptr; }));
  EXPECT_TRUE(inDialog<app::FInputView2>(VisitNoteDialog::codeName)->text().isEmpty());
  EXPECT_TRUE(inDialog<app::FInputView2>(VisitNoteDialog::descriptionName)->text().isEmpty());
}

// Cards alone, over the world's store.
class VisitCardTest : public FileNotePageTest {
 protected:
  // Code, id and author are the parts the tests vary, and the rest is fixed. The visit is placed
  // in the metadata, as the bloc does for visit notes, because the card takes its fields from
  // there.
  app::ChatMessage visitMessage(const std::string& code, std::optional<std::string> id, const std::string& author) {
    VisitNoteMessage v;
    v.applicantCode = code;
    v.applicantId = std::move(id);
    v.visitType = VisitNoteType::online;
    v.description = "desc";
    v.visitTimestamp = 1700000000000;
    app::ChatMessage m;
    m.kind = app::ChatMessageKind::custom;
    m.id = "v1";
    m.author.id = author;
    m.metadata = v.toMetadata();
    return m;
  }
  VisitNoteMessageCard* show(const app::ChatMessage& m, bool own) {
    auto* card = new VisitNoteMessageCard(m, 500, own, app.get(), router);
    // No layout surrounds the card here, so its height is worked out by hand from the width it
    // will have. Positions are then measured within these 800 pixels.
    card->resize(800, card->heightForWidth(800));
    card->show();
    QApplication::processEvents();
    return card;
  }
};

TEST_F(VisitCardTest, SidesColoursRowsAndReplyPreview) {
  auto* own = show(visitMessage("512", std::nullopt, "me"), true);
  auto* other = show(visitMessage("512", std::nullopt, "them"), false);
  ASSERT_NE(own->card(), nullptr);
  // The side follows the own flag given to the card: the bubble's centre lies right of the middle
  // for our visit and left of it for another's.
  EXPECT_GT(own->card()->geometry().center().x(), own->width() / 2);
  EXPECT_LT(other->card()->geometry().center().x(), other->width() / 2);
  const QImage a = own->card()->grab().toImage();
  const QImage b = other->card()->grab().toImage();
  // Sampled at half the width and three pixels from the top, a spot away from the rounded corners,
  // so the colour read is the plain background of the bubble.
  EXPECT_EQ(a.pixelColor(a.width() / 2, 3), QColor(0x3F, 0x51, 0xB5));
  EXPECT_EQ(b.pixelColor(b.width() / 2, 3), QColor(0xF5, 0xF5, 0xF5));
  // The tail corner is square: bottom-right for own, bottom-left for another's.
  EXPECT_EQ(a.pixelColor(a.width() - 2, a.height() - 2), QColor(0x3F, 0x51, 0xB5));
  EXPECT_EQ(b.pixelColor(1, b.height() - 2), QColor(0xF5, 0xF5, 0xF5));

  // A code of blanks counts as no code, so the card leaves out the applicant row and the accessor
  // gives null.
  EXPECT_EQ(show(visitMessage("  ", std::nullopt, "me"), true)->applicantRow(), nullptr);

  app::ChatMessage reply = visitMessage("512", std::nullopt, "me");
  // The answered visit has neither code nor id, and its preview is still the fixed word for a
  // visit. The preview therefore depends on the kind of message and not on what it contains.
  reply.repliedMessage = std::make_shared<app::ChatMessage>(visitMessage("", std::nullopt, "them"));
  EXPECT_EQ(show(reply, true)->replyText(), QStringLiteral("بازدید"));
  app::ChatMessage image;
  image.kind = app::ChatMessageKind::image;
  EXPECT_EQ(VisitNoteMessageCard::replyPreview(image).second, QStringLiteral("تصویر"));
}

TEST_F(VisitCardTest, OpensTheApplicantsFileByIdOrCodeElseTheToast) {
  const auto file = localdb::FileDbApi(db()).findByServerId(kNotesFileId);
  ASSERT_TRUE(file.has_value());
  // The id is not in the store, so the search has to fall back on the code, which belongs to a
  // stored file.
  show(visitMessage(std::to_string(file->autoCode), std::string("not-stored"), "me"), true)->openApplicant();
  ASSERT_EQ(pushed().size(), 1);
  const QUrlQuery query(QUrl(pushed().front()));
  EXPECT_TRUE(pushed().front().contains(QStringLiteral("file_details"))) << pushed().front().toStdString();
  // Both sides are parsed before they are compared, so the order of the keys in the address does
  // not matter. file_id must be the store's own id of the file that was found, not its code or
  // server id.
  EXPECT_EQ(Json::parse(query.queryItemValue(QStringLiteral("params"), QUrl::FullyDecoded).toStdString()),
            Json::parse("{\"channel_page\":false,\"current_id\":-1,\"filters\":[],\"page\":1,"
                        "\"requires_access_check\":true,\"file_id\":" + std::to_string(file->id) + "}"));

  // Neither way can succeed here: the id is unknown and the code is not a number. The count of
  // pushed pages stays at one, left from the visit above, and the toast tells the user instead.
  show(visitMessage("abc", std::string("not-stored"), "me"), true)->openApplicant();
  EXPECT_EQ(pushed().size(), 1);
  EXPECT_TRUE(toastShown(VisitNoteMessageCard::notFoundText()));
}

}  // namespace

// The file editor's media attachments over a signed-in small world of the server double: the
// grids' sizes, uploads one at a time with their retries, the cover when a picture goes, the
// names of documents, the taps on tiles, the picker and the question before saving with failed
// uploads; day and night pictures of the sections and the media into widget-shots/.

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTest>

#include "app/common/dialog/bottom_sheets.h"
#include "app/common/util/luban.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/upload_image_view.h"
#include "app/file/create/file_media_view.h"
#include "app/file/create/file_sections.h"
#include "app/file/details/file_details_form.h"
#include "app/media/media_full_screen_page.h"
#include "file_editor_test_bed.h"
#include "media_test_env.h"
#include "testsupport/pointer_click.h"

#include <gtest/gtest.h>

namespace {

using app::FileMediaView;
using app::FilePage;
using app::FileSectionKind;
using app::MediaModel;
using app::MediaType;

// Stands in for the system when an address is opened. The handler is called by the name of its
// slot, which needs the meta-object and so the moc include at the end.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void open(const QUrl& url) { urls << url; }
};

// Searches the topmost modal route alone and gives null both without a route and without a widget
// of that name, so a wait can poll it until a sheet appears.
QWidget* top(const char* name) {
  app::ModalRoute* route = app::ModalRoute::top();
  return route ? route->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
}

TEST(FileMediaGrid, HeightsFromTheScreenWidthAndTheCounts) {
  // The margin is taken off on both sides and the rest split into four: (1000 - 2 * 150) / 4 =
  // 175. Five images need two rows, 350; four videos fit in one; no items take no height.
  // Documents and audio add 32 to each row, so five documents give 2 * 207 = 414 and one audio
  // item on a width of 600 gives 150 + 32 = 182.
  const struct {
    MediaType kind;
    int count;
    int width;
    int margin;
    int height;
  } cases[] = {
      {MediaType::image, 5, 1000, 150, 350},  // q 175, two rows
      {MediaType::video, 4, 1000, 150, 175},
      {MediaType::image, 0, 1000, 150, 0},
      {MediaType::document, 5, 1000, 150, 2 * (175 + 32)},
      {MediaType::audio, 1, 600, 0, 150 + 32},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FileMediaView::gridHeight(c.kind, c.count, c.width, c.margin), c.height) << c.count << " " << c.width;
}

TEST(FileMediaNames, DisplayAndPreservedNames) {
  MediaModel named(MediaType::document, QStringLiteral("/tmp/x/قرارداد.pdf"), QStringLiteral("https://h/files/9.pdf"));
  // The spaces around the name are there to be trimmed. A given name wins over the address.
  named.name = QStringLiteral("  سند  ");
  EXPECT_EQ(FileMediaView::displayName(named), QStringLiteral("سند"));
  // Without a name the last part of the address is shown, whereas the name to preserve comes from
  // the local path, even though the item has an address too.
  named.name.reset();
  EXPECT_EQ(FileMediaView::displayName(named), QStringLiteral("9.pdf"));
  EXPECT_EQ(FileMediaView::preservedName(named), QStringLiteral("قرارداد.pdf"));
  // With no name, path or address there is nothing to derive a name from, and both calls give an
  // empty optional.
  MediaModel bare(MediaType::audio);
  EXPECT_FALSE(FileMediaView::displayName(bare));
  EXPECT_FALSE(FileMediaView::preservedName(bare));
}

class FileMediaTest : public fileeditor::FilePageWorld {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FilePageWorld::SetUp());
    // The delay is static and so outlives the test: it is kept for TearDown. With 20 ms a refused
    // upload runs through its three retries quickly.
    savedDelay = FileMediaView::retryDelayMs;
    FileMediaView::retryDelayMs = 20;
  }
  void TearDown() override {
    FileMediaView::retryDelayMs = savedDelay;
    FilePageWorld::TearDown();
  }

  // Writes a real PNG that a reader can decode, unlike file(). The colour lets a test make two
  // pictures with different contents.
  QString picture(const QString& name, QColor color = Qt::darkCyan) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(color);
    const QString path = folders.path(name);
    EXPECT_TRUE(image.save(path));
    return path;
  }
  // A bright photo of 9000 × 6000 pixels, with some lines for the encoder to work on.
  QString bigBrightPhoto(const QString& name) {
    QImage image(9000, 6000, QImage::Format_RGB888);
    image.fill(QColor(242, 240, 232));
    {
      // The painter has to be finished before the image is saved, which the block ensures. Each
      // line runs from x at the top to width - x at the bottom, so they all cross in the middle.
      QPainter painter(&image);
      painter.setPen(QPen(QColor(200, 190, 170), 9));
      for (int x = 0; x < image.width(); x += 150) painter.drawLine(x, 0, image.width() - x, image.height());
    }
    const QString path = folders.path(name);
    EXPECT_TRUE(image.save(path, "JPEG", 90));
    return path;
  }
  // The content is nothing but the letter v, so whatever is known of the type comes from the name,
  // and the size sets how much an upload has to send. The file is closed, and so written out, when
  // the function returns.
  QString file(const QString& name, qsizetype size) {
    const QString path = folders.path(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'v'));
    return path;
  }
  // Opens the editor for an offer and makes its first choice. Gives null when the page did not
  // open, so callers assert the result before they use it.
  FilePage* offer() {
    FilePage* page = open(false);
    if (page) choose(page, 1);
    return page;
  }
  // Finds the section by its kind and not by its place, so a new order of sections does not
  // matter. Null when the page has no media section.
  FileMediaView* media(FilePage* page) {
    for (auto* s : page->sectionEntries())
      if (s->kind() == FileSectionKind::media) return dynamic_cast<FileMediaView*>(s);
    return nullptr;
  }
  // Uploaded pictures of the file, without an upload.
  std::vector<std::shared_ptr<MediaModel>> storedPictures(FilePage* page, int count) {
    std::vector<std::shared_ptr<MediaModel>> items;
    for (int i = 0; i < count; ++i) {
      // No local path, just an address and the uploaded state. The addresses count from p0, which
      // the cover test relies on.
      auto item = std::make_shared<MediaModel>(MediaType::image, std::nullopt,
                                               QStringLiteral("https://files.example/p%1.jpg").arg(i));
      item->uploadState = 1;
      page->bloc().state().media->push_back(item);
      items.push_back(item);
    }
    // One rebuild after all items are in the list, because pushing into the list does not tell the
    // view. Tests that count events have to clear the log after this call.
    page->bloc().add(app::FileRebuildEvent{});
    return items;
  }
  // Loading covers the whole queue, with retries and reductions, so this turns true once nothing
  // is left to send, whether or not the uploads succeeded.
  bool idle(FilePage* page) { return !page->bloc().state().loading; }

  app::testing::MediaFolders folders;
  // Replaced in SetUp by the value found there.
  int savedDelay = 1000;
};

TEST_F(FileMediaTest, FiveImagesOnAScreen1000WideMakeTwoRows) {
  // The same numbers as in the grid's table: a width of 1000 gives a margin of 150 and tiles of
  // 175, so five images stand 350 high. The window, the pages and the page are each sized, so the
  // view works with that width.
  window->resize(1000, 760);
  pages->resize(window->size());
  FilePage* page = offer();
  ASSERT_TRUE(page);
  page->resize(1000, 760);
  EXPECT_EQ(page->contentMargin(), 150);
  storedPictures(page, 5);
  FileMediaView* view = media(page);
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(view->items(MediaType::image).size(), 5u);
  EXPECT_EQ(view->grid(MediaType::image)->height(), 350);
  // A kind without items hides its grid.
  EXPECT_FALSE(view->grid(MediaType::video)->isVisible());
}

TEST_F(FileMediaTest, PicturesPickedWhileAVideoUploadsFollowItOneAtATime) {
  FilePage* page = offer();
  ASSERT_TRUE(page);
  FileMediaView* view = media(page);
  // Six MiB, so that the upload is still running when the pictures are picked below.
  page->bloc().add(app::FileMediaSelectedEvent{{file(QStringLiteral("tour.mp4"), 6 * 1048576)}});
  EXPECT_TRUE(page->bloc().state().loading);
  EXPECT_FALSE(page->submitButton()->isEnabled());
  // The media button is found by its place among the sections; the cast and the assertion catch it
  // if that place changes.
  auto* mediaButton = dynamic_cast<app::FileMediaButton*>(page->sectionEntries()[7]);
  ASSERT_TRUE(mediaButton);
  EXPECT_FALSE(mediaButton->button()->isEnabled()) << "an offer waits for its uploads";
  const auto video = page->bloc().state().media->front();
  // Waits until the video is really being sent, not just queued, so the pictures arrive in the
  // middle of an upload.
  ASSERT_TRUE(repotest::waitFor([&] { return video->uploading; }));
  page->bloc().add(app::FileMediaSelectedEvent{{picture(QStringLiteral("a.png")), picture(QStringLiteral("b.png"), Qt::red)}});

  // Never two at once, and in the order of the list.
  bool together = false;
  bool outOfOrder = false;
  // The condition also serves as a probe: each poll looks through the whole list and notes what it
  // sees in flags that are never reset. After the first item without an address, a later one with
  // an address means the order was broken: done, waiting, done would set outOfOrder.
  ASSERT_TRUE(repotest::waitFor([&] {
    const auto& list = *page->bloc().state().media;
    int running = 0;
    bool gap = false;
    for (const auto& item : list) {
      running += item->uploading ? 1 : 0;
      if (!item->url) gap = true;
      else if (gap) outOfOrder = true;
    }
    // Kept once true, since two uploads running together may be seen in a single poll.
    together = together || running > 1;
    return idle(page);
  }));
  EXPECT_FALSE(together);
  EXPECT_FALSE(outOfOrder);
  for (const auto& item : *page->bloc().state().media) EXPECT_TRUE(item->url.has_value());
  // One finished upload for each of the three files, so none was sent twice.
  EXPECT_EQ(requests("upload/finish").size(), 3u);
  EXPECT_TRUE(page->submitButton()->isEnabled());
  EXPECT_TRUE(mediaButton->button()->isEnabled());
  EXPECT_EQ(view->items(MediaType::image).size(), 2u);
  EXPECT_EQ(view->items(MediaType::video).size(), 1u);
}

TEST_F(FileMediaTest, ADocumentKeepsItsFileNameAfterItsUpload) {
  FilePage* page = offer();
  ASSERT_TRUE(page);
  page->bloc().add(app::FileMediaSelectedEvent{{file(QStringLiteral("قرارداد اجاره.pdf"), 2000)}});
  ASSERT_TRUE(repotest::waitFor([&] { return idle(page); }));
  const auto doc = page->bloc().state().media->front();
  ASSERT_TRUE(doc->url);
  // The address does not end in the picked name, so the name below can only come from what the
  // item itself keeps.
  EXPECT_FALSE(doc->url->endsWith(QStringLiteral("قرارداد اجاره.pdf")));
  EXPECT_EQ(doc->name, QStringLiteral("قرارداد اجاره.pdf"));
  EXPECT_EQ(media(page)->nameUnder(doc.get()), QStringLiteral("قرارداد اجاره.pdf"));
}

// A document saved with its file keeps the name it was picked under, and its type comes from
// that name: an SVG's upload is known by nothing but its id, at an address whose only dots are
// the host's. The stored entry, the details' tile (caption and type) and the viewer read the name.
TEST_F(FileMediaTest, ADocumentKeepsItsNameAndTypeOnceSaved) {
  FilePage* page = offer();
  ASSERT_TRUE(page);
  // The events below need the input itself and not just its key, so each input is looked up on the
  // first card.
  const auto& inputs = page->bloc().state().cards.front().inputs;
  for (const auto& entry : {std::pair<std::string, std::string>{"name_family", "مالک"}, {"mobile_1", "09121234567"}}) {
    const std::string& key = entry.first;
    const auto input = std::find_if(inputs.begin(), inputs.end(), [&](const auto& in) { return in.key == key; });
    ASSERT_NE(input, inputs.end()) << key;
    page->bloc().add(app::FileInputChangedEvent{entry.second, *input});
  }
  const struct {
    QString name;
    QString type;
  } documents[] = {{QStringLiteral("نقشه.svg"), QStringLiteral("SVG")}, {QStringLiteral("قرارداد.pdf"), QStringLiteral("PDF")}};
  QStringList paths;
  // The files hold the same meaningless bytes, so the types expected above can only be read from
  // the names.
  for (const auto& d : documents) paths << file(d.name, 300);
  page->bloc().add(app::FileMediaSelectedEvent{paths});
  ASSERT_TRUE(repotest::waitFor([&] { return idle(page); }));
  page->bloc().add(app::FileSubmitEvent{});
  // Saving gets a longer wait than the default. The inserted id appears in the state once the file
  // is stored.
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().insertedFileId.has_value(); }, 15000));
  // Reads the file back from the repository, so the checks are about what was stored and not about
  // what the page still holds in memory.
  const std::optional<localdb::FileModel> saved =
      app->fileRepository().findByLocalId(*page->bloc().state().insertedFileId);
  ASSERT_TRUE(saved && saved->file()->documents);
  ASSERT_EQ(saved->file()->documents->size(), 2u);

  // Belongs to the window through its parent and is deleted by hand at the end, while the app and
  // the window still stand.
  auto* details = new app::FileDetailsForm(app->folvanDatabase(), app->accountRepository().getCurrentUserModel(), *saved);
  details->setParent(window.get());
  details->setGeometry(0, 0, 900, 700);
  details->show();
  QCoreApplication::processEvents();
  for (const auto& d : documents) {
    SCOPED_TRACE(d.name.toStdString());
    // Neither the addresses nor their order are known beforehand, so the address is found by the
    // name stored for it.
    const auto address = std::find_if(saved->file()->documents->begin(), saved->file()->documents->end(),
                                      [&](const std::string& a) { return saved->getDocumentName(a) == d.name.toStdString(); });
    ASSERT_NE(address, saved->file()->documents->end()) << "no document stored under its name";
    app::ImagePreview* tile = nullptr;
    for (auto* p : details->findChildren<app::ImagePreview*>())
      if (p->url() == QString::fromStdString(*address)) tile = p;
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->typeLabel(), d.type);
    // The caption stands beside the tile and not inside it, so the search starts at the tile's
    // parent.
    const auto* caption = tile->parentWidget()->findChild<QLabel*>(QStringLiteral("detailsMediaCaption"));
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->text(), d.name);
    QTest::mouseClick(tile, Qt::LeftButton);
    app::MediaFullScreenPage* viewer = tile->openedPage();
    ASSERT_TRUE(viewer && viewer->currentItem());
    // The viewer's name for the item is the type, a line break and the file name, for instance SVG
    // above the drawing's name.
    EXPECT_EQ(viewer->currentItem()->accessibleName(), d.type + QLatin1Char('\n') + d.name);
    // Closed before the next document's tile is clicked.
    viewer->close();
  }
  delete details;
}

TEST_F(FileMediaTest, AnUploadRefusedFourTimesFailsAndSavingAsksFirst) {
  // Four refusals use up the first try and the three retries. With three, the last retry would get
  // through and nothing would fail.
  fault({{"path", "upload/start"}, {"status", 500}, {"times", 4}});
  FilePage* page = offer();
  ASSERT_TRUE(page);
  page->bloc().add(app::FileMediaSelectedEvent{{file(QStringLiteral("clip.mp4"), 1000)}});
  ASSERT_TRUE(repotest::waitFor([&] { return idle(page); }));
  const auto clip = page->bloc().state().media->front();
  EXPECT_EQ(requests("upload/start").size(), 4u) << "the first try and three more";
  EXPECT_FALSE(clip->url);
  EXPECT_TRUE(media(page)->gaveUp(clip.get()));
  EXPECT_TRUE(media(page)->tileOf(clip.get())->showsFailure());
  // A failed upload no longer holds the buttons back; the question before saving takes over from
  // here.
  EXPECT_TRUE(page->submitButton()->isEnabled());

  // Drops the events of the upload, so the counts below concern the click alone.
  log->events.clear();
  QTest::mouseClick(page->draftButton(), Qt::LeftButton);
  ASSERT_TRUE(repotest::waitFor([] { return top(app::ConfirmBottomSheet::confirmName) != nullptr; }));
  // The sheet is open and the draft event has not been sent: it may follow only after the
  // confirmation.
  EXPECT_EQ(log->count("FileDraftEvent"), 0) << "asked first";
  EXPECT_TRUE(app::FilePage::failedUploadsMessage(1).contains(QLatin1String("1")));
  QTest::mouseClick(top(app::ConfirmBottomSheet::confirmName), Qt::LeftButton);
  EXPECT_EQ(log->count("FileDraftEvent"), 1);
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().insertedFileId.has_value(); }));
  // An auto code of -1 marks a file stored as a draft.
  EXPECT_EQ(page->bloc().state().insertedAutoCode, -1) << "kept as a draft, without the failed upload";
}

// A file picked as a picture that no reader takes as one (its name says picture, its bytes do
// not) is refused when it is chosen, in the words of every such refusal, and leaves no failed
// tile ("خطا در ارسال فایل / تلاش مجدد") behind: a retry would be refused the same. What was
// picked with it is sent as usual.
TEST_F(FileMediaTest, APickedFileThatIsNoPictureLeavesNoFailedTile) {
  FilePage* page = offer();
  ASSERT_TRUE(page);
  // 3000 letters under a picture's name: the name passes as a picture and the content does not.
  const QString fake = file(QStringLiteral("fake.jpg"), 3000);
  const QString good = picture(QStringLiteral("good.png"));
  page->bloc().add(app::FileMediaSelectedEvent{{fake, good}});
  // Copies the list anew at each call, so the wait below sees it as it stands at that moment, and
  // an item read from the copy stays alive for the whole expression.
  const auto list = [&] { return *page->bloc().state().media; };
  // Idle alone would not do: the refused file has to be out of the list and the one that is left
  // has to have its address.
  EXPECT_TRUE(repotest::waitFor([&] { return idle(page) && list().size() == 1u && list().front()->url; }))
      << list().size() << " media left";
  // The wait above does not end the test when it fails, so this guards the reading of the first
  // item.
  ASSERT_FALSE(list().empty());
  EXPECT_EQ(list().front()->localUrl, good);
  for (auto* tile : media(page)->findChildren<app::UploadImageView*>()) {
    // Hidden tiles are passed over, since only what the user sees may not show a failure.
    if (!tile->isVisible()) continue;
    EXPECT_FALSE(tile->showsFailure()) << tile->media()->localUrl.value_or(QString()).toStdString();
  }
  // The toast is looked for among all widgets, by its object name and the refusal's words, so its
  // place in the widget tree does not matter.
  bool said = false;
  for (QWidget* w : QApplication::allWidgets())
    if (w->objectName() == QLatin1String("toast") && w->accessibleName().contains(app::Luban::refusedText())) said = true;
  EXPECT_TRUE(said) << "the refusal was not said";
  EXPECT_EQ(requests("upload/start").size(), 1u) << "only the picture was sent";
}

TEST_F(FileMediaTest, ARetryOfAFailedTileUploadsItAgain) {
  // Used up by the first try and its three retries, so the try that the click starts meets no
  // fault.
  fault({{"path", "upload/start"}, {"status", 500}, {"times", 4}});
  FilePage* page = offer();
  ASSERT_TRUE(page);
  page->bloc().add(app::FileMediaSelectedEvent{{file(QStringLiteral("clip.mp4"), 1000)}});
  ASSERT_TRUE(repotest::waitFor([&] { return idle(page); }));
  const auto clip = page->bloc().state().media->front();
  app::UploadImageView* tile = media(page)->tileOf(clip.get());
  // With this size the click at (60, 60) falls on the middle of the tile.
  tile->resize(120, 120);
  QTest::mouseClick(tile->findChild<QWidget*>(QStringLiteral("uploadOverlay")), Qt::LeftButton, {}, QPoint(60, 60));
  // The address alone is not enough: the test goes on when the editor has finished loading too.
  ASSERT_TRUE(repotest::waitFor([&] { return clip->url.has_value() && idle(page); }));
  EXPECT_FALSE(media(page)->gaveUp(clip.get()));
}

TEST_F(FileMediaTest, RemovingTheCoverMovesItAndRemovingTheLastItemRebuilds) {
  FilePage* page = offer();
  ASSERT_TRUE(page);
  // A reference into the page's model, so setting it here changes the file, and each removal can
  // be read from it.
  auto& cover = page->bloc().state().fileModel->file()->cover;
  // Of p0, p1 and p2, removing the cover p2 passes it to p1 before it, and removing the cover p0
  // passes it to p1 after it. With the only picture gone the cover is empty.
  const struct {
    int count;
    int coverAt;
    std::string after;
  } cases[] = {{3, 2, "https://files.example/p1.jpg"}, {3, 0, "https://files.example/p1.jpg"}, {1, 0, ""}};
  for (const auto& c : cases) {
    // storedPictures appends, so what the case before left over has to go first.
    page->bloc().state().media->clear();
    const auto items = storedPictures(page, c.count);
    cover = items[std::size_t(c.coverAt)]->url->toStdString();
    // The cover was set after the rebuild inside storedPictures, so the tiles need another one to
    // show it.
    page->bloc().add(app::FileRebuildEvent{});
    EXPECT_TRUE(media(page)->tileOf(items[std::size_t(c.coverAt)].get())->options().isCover);
    media(page)->remove(items[std::size_t(c.coverAt)]);
    EXPECT_EQ(cover.value_or(std::string()), c.after) << c.count << " " << c.coverAt;
  }
  log->events.clear();
  EXPECT_TRUE(page->bloc().state().media->empty());
  const auto last = storedPictures(page, 1);
  // Has to stand after storedPictures, whose own rebuild event would otherwise make the count
  // below two.
  log->events.clear();
  media(page)->remove(last[0]);
  EXPECT_EQ(log->count("FileLoadingEvent"), 1);
  EXPECT_EQ(log->count("FileRebuildEvent"), 1);
  EXPECT_FALSE(media(page)->isVisible());
}

// The menu is a popup and so a window of its own, not part of a modal route; top() would not find
// it. Null while none is visible.
QWidget* shownMenu() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("fileMediaMenu") && w->isVisible()) return w;
  return nullptr;
}

TEST_F(FileMediaTest, TapsOnTiles) {
  FilePage* page = offer();
  ASSERT_TRUE(page);
  // A picture on the server offers the cover and the removal, on a click and on a right click.
  const auto pictures = storedPictures(page, 2);
  FileMediaView* view = media(page);
  // The clicks go through the window to whatever lies at the tile's place, so the window has to be
  // exposed and the layout settled first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  view->ensurePolished();
  QCoreApplication::processEvents();
  for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
    testsupport::clickThroughTheWindow(view->tileOf(pictures[1].get()), button);
    QWidget* menu = nullptr;
    ASSERT_TRUE(repotest::waitFor([&] { return (menu = shownMenu()) != nullptr; })) << "button " << button;
    ASSERT_TRUE(menu->findChild<QWidget*>(QStringLiteral("fileMediaMenu_cover")));
    ASSERT_TRUE(menu->findChild<QWidget*>(QStringLiteral("fileMediaMenu_remove")));
    menu->close();
    // Without this wait the next pass could find the old menu and take it for the one its own
    // click should open.
    ASSERT_TRUE(repotest::waitFor([&] { return shownMenu() == nullptr; }));
  }
  testsupport::clickThroughTheWindow(view->tileOf(pictures[1].get()), Qt::LeftButton);
  QWidget* menu = nullptr;
  ASSERT_TRUE(repotest::waitFor([&] { return (menu = shownMenu()) != nullptr; }));
  QTest::mouseClick(menu->findChild<QWidget*>(QStringLiteral("fileMediaMenu_cover")), Qt::LeftButton);
  EXPECT_EQ(page->bloc().state().fileModel->file()->cover, pictures[1]->url->toStdString());
  EXPECT_TRUE(view->tileOf(pictures[1].get())->options().isCover);
  // The cover's own menu does not offer it again; its removal still asks about a picture.
  testsupport::clickThroughTheWindow(view->tileOf(pictures[1].get()), Qt::LeftButton);
  ASSERT_TRUE(repotest::waitFor([&] { return (menu = shownMenu()) != nullptr; }));
  EXPECT_FALSE(menu->findChild<QWidget*>(QStringLiteral("fileMediaMenu_cover")));
  QTest::mouseClick(menu->findChild<QWidget*>(QStringLiteral("fileMediaMenu_remove")), Qt::LeftButton);
  ASSERT_TRUE(repotest::waitFor([] { return top("confirmSheetTitle") != nullptr; }));
  EXPECT_EQ(qobject_cast<QLabel*>(top("confirmSheetTitle"))->text(), QStringLiteral("حذف تصویر"));
  // Leaves the question without confirming, so both pictures are still there for the removal
  // below.
  app::ModalRoute::top()->pop();
  ASSERT_TRUE(repotest::waitFor([] { return app::ModalRoute::top() == nullptr; }));

  // "حذف" asks first.
  testsupport::clickThroughTheWindow(view->tileOf(pictures[0].get()), Qt::RightButton);
  ASSERT_TRUE(repotest::waitFor([&] { return (menu = shownMenu()) != nullptr; }));
  QTest::mouseClick(menu->findChild<QWidget*>(QStringLiteral("fileMediaMenu_remove")), Qt::LeftButton);
  ASSERT_TRUE(repotest::waitFor([] { return top(app::ConfirmBottomSheet::confirmName) != nullptr; }));
  QTest::mouseClick(top(app::ConfirmBottomSheet::confirmName), Qt::LeftButton);
  // One of the two pictures is gone, and only after the confirmation.
  EXPECT_EQ(page->bloc().state().media->size(), 1u);

  // An audio item not yet uploaded plays from the disk; a picture not yet uploaded does nothing.
  UrlRecorder opened;
  // Takes over file addresses, so a tap on the song is recorded and no player starts.
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
  const QString song = file(QStringLiteral("song.mp3"), 100);
  auto audio = std::make_shared<MediaModel>(MediaType::audio, song);
  auto local = std::make_shared<MediaModel>(MediaType::image, picture(QStringLiteral("c.png")));
  page->bloc().state().media->push_back(audio);
  page->bloc().state().media->push_back(local);
  page->bloc().add(app::FileRebuildEvent{});  // not loading: nothing uploads
  // Called directly and not by a click: what counts here is what a tap does with each item, not
  // how it reaches the tile.
  view->tapTile(audio.get(), QPoint());
  view->tapTile(local.get(), QPoint());
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  // Two taps and one address: the song was opened and the local picture was not.
  ASSERT_EQ(opened.urls.size(), 1);
  EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(song));
  EXPECT_EQ(view->nameUnder(audio.get()), QStringLiteral("song.mp3"));
}

TEST_F(FileMediaTest, ThePickerAddsTheChosenFilesAndCancellingAddsNothing) {
  FilePage* page = offer();
  ASSERT_TRUE(page);
  // The place of the media button among an offer's sections, checked by the cast.
  auto* button = dynamic_cast<app::FileMediaButton*>(page->sectionEntries()[7]);
  ASSERT_TRUE(button);
  EXPECT_TRUE(app::FileMediaButton::nameFilter().contains(QLatin1String("*.heic")));
  EXPECT_TRUE(app::FileMediaButton::nameFilter().contains(QLatin1String("*.pptx")));
  // Spells out the condition under which the picker is opened here.
  ASSERT_TRUE(app->isOnline());
  log->events.clear();
  button->pick();
  ASSERT_TRUE(button->picker());
  button->picker()->reject();
  // Carries out deletions that are still queued, so a cancelled dialog that waits for its deletion
  // is not taken for the new one below.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(log->count("FileMediaSelectedEvent"), 0);

  const QString a = picture(QStringLiteral("one.png"));
  const QString b = file(QStringLiteral("two.pdf"), 500);
  button->pick();
  ASSERT_TRUE(button->picker());
  button->picker()->setDirectory(folders.path());
  // Several files are given in one text, each name in quotes, the way the dialog's own name field
  // takes them.
  button->picker()->selectFile(QStringLiteral("\"one.png\" \"two.pdf\""));
  // accept() is protected in QFileDialog and public in QDialog. The call is virtual, so the file
  // dialog's own version still runs.
  static_cast<QDialog*>(button->picker())->accept();
  // One event carries both files, in the order in which they were named.
  EXPECT_EQ(log->count("FileMediaSelectedEvent"), 1);
  ASSERT_EQ(page->bloc().state().media->size(), 2u);
  EXPECT_EQ(page->bloc().state().media->at(0)->localUrl, a);
  EXPECT_EQ(page->bloc().state().media->at(1)->localUrl, b);
  // Lets the uploads finish, so that none is running when the world is taken down.
  ASSERT_TRUE(repotest::waitFor([&] { return idle(page); }));
}

// A photo of 9000 × 6000 pixels takes seconds to reduce before it is sent: all that time its
// tile says so in words that read on a bright photo (a dark strip under the line, the picture
// dimmed), and the editor's buttons wait; once it is sent the tile and the buttons are clear.
TEST_F(FileMediaTest, ABigPictureShowsItsReductionUntilItIsSent) {
  FilePage* page = offer();
  ASSERT_TRUE(page);
  const QString photo = bigBrightPhoto(QStringLiteral("roof.jpg"));
  page->bloc().add(app::FileMediaSelectedEvent{{photo}});
  const auto item = page->bloc().state().media->front();
  app::UploadImageView* tile = nullptr;
  // The tile may not exist at the first polls, so it is looked up again each time and tested for
  // null before it is asked.
  ASSERT_TRUE(repotest::waitFor([&] {
    tile = media(page)->tileOf(item.get());
    return tile && tile->compressing();
  }));
  EXPECT_EQ(tile->statusText(), app::UploadImageView::compressingText());
  EXPECT_TRUE(tile->showsRing());
  EXPECT_FALSE(page->submitButton()->isEnabled());
  EXPECT_EQ(page->submitButton()->text(), QStringLiteral("لطفا منتظر بمانید ..."));
  // A fixed size, so the areas measured below cover the same parts of the tile in each run.
  tile->resize(160, 160);
  const QImage shown = tile->grab().toImage();
  // The mean lightness of an area, from 0 to 255. A QRect's bottom and right belong to it, hence
  // the <= in both loops. The photo's ground of (242, 240, 232) has a lightness of 237, so without
  // a strip or dimming both limits below would be passed by far.
  const auto lightness = [&](const QRect& area) {
    qint64 sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) sum += QColor(shown.pixel(x, y)).lightness();
    return sum / (qint64(area.width()) * area.height());
  };
  // Taken from the picture and not from the 160 above, because a grab is measured in device
  // pixels. At 160 the strip covers the rows 134 to 155, and the second area is 80 by 40 from (40,
  // 53).
  const int side = shown.width();
  EXPECT_LT(lightness(QRect(0, side - 26, side, 22)), 150) << "the line has no dark ground under it";
  EXPECT_LT(lightness(QRect(side / 4, side / 3, side / 2, side / 4)), 200) << "the picture is not dimmed";

  // Reducing takes seconds, so the wait is allowed a minute.
  ASSERT_TRUE(repotest::waitFor([&] { return idle(page); }, 60000));
  ASSERT_TRUE(item->url.has_value());
  // The picked file was a JPEG; the new ending shows that the reduced picture was sent and not the
  // original.
  EXPECT_TRUE(item->url->endsWith(QStringLiteral(".webp"))) << "sent reduced";
  EXPECT_FALSE(tile->compressing());
  EXPECT_EQ(tile->statusText(), QString());
  EXPECT_TRUE(page->submitButton()->isEnabled());
}

// Adds the mode to the fixture as a parameter: true is night, false is day.
class FileSectionShots : public FileMediaTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FileSectionShots, SectionsOfAnOfferAndARequestMediaAndTheImageMenu) {
  // Set before the editor is opened, so its widgets are built in the colours of this mode.
  app::FColors::nightMode = GetParam();
  app::FColors::setColors();
  const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/widget-shots");
  ASSERT_TRUE(QDir().mkpath(dir));
  const QString mode = GetParam() ? QStringLiteral("night") : QStringLiteral("day");
  window->resize(1000, 900);
  pages->resize(window->size());
  // Scrolls the given widget into view, waits 60 ms for the painting and saves the window under
  // the name and the mode. A null widget leaves the scrolling as it is, which keeps the page in
  // place under an open menu.
  auto save = [&](const char* name, QWidget* shown) {
    auto* scroll = pages->currentPage()->findChild<QScrollArea*>(QStringLiteral("fileBody"));
    if (scroll && shown) scroll->ensureWidgetVisible(shown, 0, 10);
    QTest::qWait(60);
    QImage shot = window->grab().toImage();
    // A popup is a window of its own: drawn over the page where it stands.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String("fileMediaMenu") && w->isVisible()) {
        // A popup's position is in screen coordinates, so it is mapped into the window before it
        // is drawn on the grab.
        QPainter painter(&shot);
        painter.drawPixmap(window->mapFromGlobal(w->pos()), w->grab());
      }
    EXPECT_TRUE(shot.save(dir + QStringLiteral("/file_sections_%1_%2.png").arg(QLatin1String(name), mode)));
  };
  FilePage* page = offer();
  ASSERT_TRUE(page);
  // Chooses one hashtag, so that its section is pictured with a choice in it.
  page->bloc().add(app::FileHashtagsSelectedEvent{{page->bloc().state().hashtags.front()}});
  save("offer_top", page->sectionEntries()[0]);
  save("offer_bottom", page->sectionEntries()[10]);

  // Uploading, done and failed tiles.
  fault({{"path", "upload/start"}, {"status", 500}, {"times", 4}});
  storedPictures(page, 2);
  // Picked alone and waited for, so that this file uses up all four refusals and the uploads after
  // it go through.
  page->bloc().add(app::FileMediaSelectedEvent{{file(QStringLiteral("failed.mp4"), 1000)}});
  ASSERT_TRUE(repotest::waitFor([&] { return idle(page); }));
  page->bloc().add(app::FileMediaSelectedEvent{{file(QStringLiteral("big.mp4"), 12 * 1048576),
                                                file(QStringLiteral("نقشه.pdf"), 1000),
                                                file(QStringLiteral("صدا.mp3"), 1000)}});
  FileMediaView* view = media(page);
  // Item 3 is big.mp4: two stored pictures and the failed clip stand before it. Its 12 MiB keep it
  // uploading while the picture is taken.
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().media->at(3)->uploading; }));
  // Sets the progress by hand to 4 of 12 MiB, a third, so the picture does not depend on how far
  // the upload has come.
  view->tileOf(page->bloc().state().media->at(3).get())->setProgress(4 * 1048576, 12 * 1048576);
  save("media", view);
  ASSERT_TRUE(repotest::waitFor([&] { return idle(page); }));
  // Opens the menu 80 pixels in from the view's right edge and 80 down, in screen coordinates.
  view->tapTile(page->bloc().state().media->at(0).get(), view->mapToGlobal(QPoint(view->width() - 80, 80)));
  save("image_menu", nullptr);
  // Closed here, because save() would draw an open menu over the pictures that follow.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("fileMediaMenu")) w->close();
  // A large bright photo while it is being reduced.
  page->bloc().add(app::FileMediaSelectedEvent{{bigBrightPhoto(QStringLiteral("roof.jpg"))}});
  // The newest item stands last in the list. The shared pointer keeps it alive through the waits
  // below.
  const auto photo = page->bloc().state().media->back();
  ASSERT_TRUE(repotest::waitFor([&] { return view->tileOf(photo.get()) && view->tileOf(photo.get())->compressing(); }));
  save("media_reducing", view->tileOf(photo.get()));
  ASSERT_TRUE(repotest::waitFor([&] { return idle(page); }, 60000));
  // The offer's page goes, so neither it nor the view taken from it may be used after this.
  pages->pop();

  FilePage* request = open(true);
  ASSERT_TRUE(request);
  choose(request, 5);
  // Chooses all districts the page offers, so the section is pictured with its longest choice.
  request->bloc().add(
      app::FileDistrictsSelectedEvent{std::vector<localdb::District>{request->bloc().state().districts.begin(),
                                                                     request->bloc().state().districts.end()}});
  save("request_top", request->sectionEntries()[0]);
  // A request's sections are numbered differently from an offer's: its lower part is pictured at
  // 9, the offer's at 10.
  save("request_bottom", request->sectionEntries()[9]);
}

// The last argument names the two runs night and day, so a failure shows its mode in the test's
// name.
INSTANTIATE_TEST_SUITE_P(DayAndNight, FileSectionShots, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "night" : "day"; });

}  // namespace

#include "file_media_test.moc"

/*
 * Tests the background chooser that the display settings page opens from its preview row. The
 * fixture starts a local content server that serves catalogues and JPEG previews over TLS, then
 * drives the chooser on the page stack. The catalogue tests check which elements become tiles,
 * that a folder opens a nested chooser, and that a pick writes the background settings and brings
 * back the display page. The failure tests check that an untrusted certificate, a truncated
 * catalogue or no server leave only the own-files tile and a modal. The import tests bring in
 * operator files through the path page and check crop, thumbnail size, transparency and refusals,
 * while the server's request log shows which URLs were fetched and whether over TLS.
 */
#include "screens/library/BackgroundChoiceView.h"

#include "SettingsPageSupport.h"
#include "net/LocalServer.h"
#include "net/SocketPump.h"
#include "net/TestCertificates.h"
#include "net/TestHooks.h"
#include "platform/ContentFolder.h"
#include "platform/PowerRequest.h"
#include "playback/ArrangementPlayer.h"
#include "playback/BackgroundView.h"
#include "playback/MultiPlayer.h"
#include "playback/PictureFile.h"
#include "playback/PictureFixtures.h"
#include "screens/library/DisplaySettingsView.h"
#include "screens/library/OwnFilePathView.h"
#include "toolkit/Application.h"
#include "support/DrawingHarness.h"
#include "support/OfflineRender.h"
#include "toolkit/MessageView.h"
#include "toolkit/TableGenericRowView.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Power request whose Set reports success and whose Clear does nothing, handed to the arrangement
// player the fixture builds.
class NoPowerRequest : public ClsPowerRequest
{
public:
    bool Set(std::string&) override { return true; }
    void Clear() override {}
};

// File dialog hook that answers Unavailable every time; with it, clicking the own-files tile puts
// the path page on top, which ImportTyped relies on.
ClsFileDialogResult NoDialog(const std::vector<std::string>&, std::string&)
{
    return ClsFileDialogResult::Unavailable;
}

// The catalogue of the top level: subscribed backgrounds of every kind, an
// escaped folder name, elements that make no tile and names that would leave
// the visual folder.
constexpr const char* topCatalogue = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>updated</key><date>2024-05-01T10:00:00Z</date>
<key>backgrounds</key><array><dict><key>Picture</key><string>plain.jpg</string>
  <key>PictureSmall</key><string>plain_sm.jpg</string></dict></array>
<key>backgroundsSubscribed</key><array>
  <dict><key>link</key><string>Tom &amp; Jerry</string><key>Picture</key><string>x.jpg</string></dict>
  <dict><key>ColourFrom</key><dict><key>Red</key><integer>255</integer><key>Green</key><integer>0</integer>
    <key>Blue</key><integer>0</integer></dict>
    <key>ColourTo</key><dict><key>Red</key><integer>0</integer><key>Green</key><integer>128</integer>
    <key>Blue</key><integer>511</integer></dict></dict>
  <dict><key>ColourFrom</key><dict/><key>Picture</key><string>Sea&#x20;side.jpg</string>
    <key>PictureSmall</key><string>Sea side_sm.jpg</string><key>thumb</key><data>eQ==</data></dict>
  <dict><key>Picture</key><string>p.jpg</string><key>video</key><string>waves.webm</string>
    <key>videoSmall</key><string>waves_sm.jpg</string></dict>
  <dict><key>Picture</key><string>only.jpg</string></dict>
  <string>not a dictionary</string>
  <dict><key>Picture</key><string>../../outside.jpg</string><key>PictureSmall</key><string>o.jpg</string></dict>
  <dict><key>Picture</key><string>/etc/hostname</string><key>PictureSmall</key><string>o.jpg</string></dict>
  <dict><key>link</key><string>..</string></dict>
  <dict><key>link</key><string>a/b</string></dict>
  <dict><key>video</key><string>ok.webm</string><key>videoSmall</key><string>sub/../../o.webm</string></dict>
</array></dict></plist>
)";

// Catalogue of the escaped folder: one picture with its small preview, whose setting values the
// folder test expects prefixed with the folder's name.
constexpr const char* folderCatalogue = R"(<plist version="1.0"><dict><key>backgrounds</key><array>
  <dict><key>Picture</key><string>Forest.jpg</string><key>PictureSmall</key><string>Forest_sm.jpg</string></dict>
</array></dict></plist>
)";

// A folder of the catalogue that bears the own-files tile's name.
constexpr const char* ownNamedFolderCatalogue = R"(<plist version="1.0"><dict><key>backgrounds</key><array>
  <dict><key>link</key><string>My Photos or Videos</string></dict>
</array></dict></plist>
)";

// A file that cannot be opened gives an empty vector, because the first getline already fails.
std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

// The chooser as the display settings open it, against the content server
// of the network tests, with a content folder of the test's own.
class BackgroundChoiceTest : public SettingsPageTest
{
protected:
    // The content folder is saved before it is replaced and restored in TearDown. Its visual
    // subfolder exists before the chooser runs, because imports and stored pictures land there.
    void SetUp() override
    {
        SettingsPageTest::SetUp();
        keptContent = GetContentFolder();
        std::filesystem::create_directories(content.Path() + "visual");
        SetContentFolder(content.Path());
        // Points the chooser's catalogue and preview requests at the local server.
        Set("data_host", ClsVariant::FromText("127.0.0.1"));
        // The certificate named "server" passes TLS checks against this CA; the other-ca test
        // depends on a certificate that does not.
        ClsTestCertificates::Get().TrustTestCa();
        // Modals are hosted on the harness root, where tests read ActiveModal and call
        // DismissModal.
        ViewPointerState().dialogHost = harness.root;
        MemoryOutput memory = CreateMemoryOutput();
        // Audio goes to a memory output; the multi player feeds the arrangement player, which the
        // display page is given.
        audio = std::make_unique<ClsMultiPlayer>(std::move(memory.output));
        arrangementPlayer = std::make_unique<ClsArrangementPlayer>(*audio, std::make_unique<NoPowerRequest>(),
                                                                   &ClsApplication::Current()->CoreLoop());
    }
    void TearDown() override
    {
        // Pages go first: the display page was built with a raw pointer to the arrangement player
        // that is reset below.
        DropStack();
        server.Stop();
        ViewPointerState().dialogHost.Clear();
        ClsMessageView::ReleaseShared();
        // Reset before audio, because the player was built with a reference to *audio.
        arrangementPlayer.reset();
        audio.reset();
        SetContentFolder(keptContent);
        SettingsPageTest::TearDown();
    }
    // The catalogues and the previews over TLS with the certificate named,
    // from one content server whose plain listener must stay unasked.
    void Serve(const char* top = topCatalogue, const char* certificate = "server",
               const char* inFolder = folderCatalogue)
    {
        // The folder catalogue sits in a subfolder named exactly as the top catalogue's link, so a
        // folder tile's request finds it.
        served.File("index.plist", top);
        std::filesystem::create_directories(served.Path() + "Tom & Jerry");
        served.File("Tom & Jerry/index.plist", inFolder);
        // Every preview the tiles show is there to be fetched.
        ClsSurface preview;
        // One 32 x 18 surface is saved as every preview JPEG the tiles may request.
        ASSERT_TRUE(preview.Create(32, 18, 1));
        for (const char* name : {"Sea side_sm.jpg", "waves_sm.jpg", "Tom & Jerry/Forest_sm.jpg"})
            ASSERT_TRUE(SaveJpegImage(ClsString::FromText((served.Path() + name).c_str()), preview));
        const ClsTestCertificates& certificates = ClsTestCertificates::Get();
        ASSERT_TRUE(certificates.ok);
        // The server gets a plain port and a TLS port with the named certificate and key; its
        // request log is read from requests.log under the served root.
        ASSERT_TRUE(server.Start("content_server.py",
                                 {"--port", std::to_string(TestHttpPort()), "--root", served.Path(), "--tls-port",
                                  std::to_string(TestHttpsPort()), "--cert", certificates.Pem(certificate), "--key",
                                  certificates.Key(certificate)},
                                 2));
    }
    // The catalogue requests the server saw, each with "tls " in front when
    // it came over TLS.
    std::vector<std::string> CatalogueRequests() const
    {
        // Kept in arrival order, so the top catalogue's fetch comes before a folder's.
        std::vector<std::string> requests;
        for (const std::string& line : Lines(served.Path() + "requests.log"))
            if (line.ends_with("index.plist")) requests.push_back(line);
        return requests;
    }
    // The other requests, sorted: the previews are fetched side by side.
    std::vector<std::string> PreviewRequests() const
    {
        std::vector<std::string> requests;
        for (const std::string& line : Lines(served.Path() + "requests.log"))
            if (!line.ends_with("index.plist")) requests.push_back(line);
        // Sorted because the previews may be logged in any order.
        std::sort(requests.begin(), requests.end());
        return requests;
    }
    // The display page, then its preview row: the chooser of the top level.
    ClsBackgroundChoiceView& OpenChooser()
    {
        // A new display page on each call, kept in display so tests can compare the top page with
        // it after a pick.
        display = ClsPointer<ClsDisplaySettingsView>::FromObject(new ClsDisplaySettingsView(arrangementPlayer.get()));
        Open(display);
        // Settle lets the chooser's push finish before TopPage is read.
        ClickRow(*FindRow<ClsTableRowView>(*display, ClsDisplaySettingsView::previewTag));
        Settle();
        auto* chooser = dynamic_cast<ClsBackgroundChoiceView*>(stack->TopPage());
        EXPECT_NE(chooser, nullptr);
        chooser->openFileDialog = NoDialog;
        return *chooser;
    }
    void WaitForCatalogue(const ClsBackgroundChoiceView& chooser)
    {
        // Ends on either outcome, because the offline and failure tests never read a catalogue but
        // do record a problem.
        EXPECT_TRUE(PumpSocketsUntil([&] { return chooser.CatalogueRead() || !chooser.Problem().IsEmpty(); }));
        Settle();
    }
    // Until every preview's fetch from the content server has ended.
    void WaitForPreviews(const ClsBackgroundChoiceView& chooser)
    {
        // Any preview still fetching keeps the pump going; empty cells, cells that are not generic
        // rows and previews without a loader count as finished.
        EXPECT_TRUE(PumpSocketsUntil(
            [&]
            {
                for (uint64_t row = 0; row < chooser.GridRows(); ++row)
                    for (uint64_t column = 0; column < chooser.GridColumns(); ++column)
                    {
                        auto* tile = dynamic_cast<ClsTableGenericRowView*>(chooser.Tile(row, column).Object());
                        auto* preview = tile ? dynamic_cast<ClsBackgroundView*>(tile->HostedView()) : nullptr;
                        if (preview && preview->Loader() && preview->Loader()->IsFetching()) return false;
                    }
                return true;
            }));
    }
    void ClickTile(ClsBackgroundChoiceView& chooser, uint64_t index)
    {
        // Two tiles per row, so index 3 is row 1, column 1, and index 1 is row 0, column 1.
        ClsPointer<ClsTableRowView> tile = chooser.Tile(index / 2, index % 2);
        ASSERT_FALSE(tile.IsEmpty()) << index;
        ClickRow(*tile);
        Settle();
    }
    std::vector<std::string> UserFiles()
    {
        std::vector<std::string> names;
        // No User folder means nothing was imported, which gives an empty list.
        if (!std::filesystem::exists(content.Path() + "visual/User")) return names;
        for (const auto& file : std::filesystem::directory_iterator(content.Path() + "visual/User"))
            names.push_back(file.path().filename().string());
        return names;
    }
    // Types the path on the page that stands in for the file dialog and
    // presses "Import".
    void ImportTyped(ClsBackgroundChoiceView& chooser, const std::string& path)
    {
        // Tile 0 is the own-files tile; with the dialog hook unavailable it opens the path page.
        ClickTile(chooser, 0);
        auto* page = dynamic_cast<ClsOwnFilePathView*>(stack->TopPage());
        ASSERT_NE(page, nullptr);
        auto* field = FindRow<ClsTableEditRowView>(*page, ClsOwnFilePathView::pathTag);
        // Clicking inside the edit field focuses it, so the typed text reaches it.
        ClickView(field->Edit(), 20, 10);
        harness.Type(path.c_str());
        ClickRow(*FindRow<ClsTableRowView>(*page, ClsOwnFilePathView::importTag));
        Settle();
    }
    // Imports the operator's file from the chooser's own-files tile.
    void ImportOwnFile(const std::string& path)
    {
        ClsBackgroundChoiceView& chooser = OpenChooser();
        WaitForCatalogue(chooser);
        // Without Serve no catalogue arrives, and the chooser's modal must go before the tile can
        // be clicked.
        harness.root->DismissModal();
        ImportTyped(chooser, path);
    }
    // Saves the photo as the operator's JPEG and imports it.
    void ImportOwnJpeg(const ClsSurface& photo, const char* name)
    {
        // The served folder is only a place on disk here; the file is imported by its path, not
        // fetched.
        const std::string path = served.Path() + name;
        ASSERT_TRUE(SaveJpegImage(ClsString::FromText(path.c_str()), photo));
        ImportOwnFile(path);
    }
    // The picture stored under the setting's name in the visual folder.
    ClsSurface StoredPicture(const char* setting)
    {
        // Setting values are relative to the content folder's visual subfolder.
        ClsSurface stored;
        EXPECT_TRUE(
            LoadJpegImage(ClsString::FromText((content.Path() + "visual/" + TextSetting(setting)).c_str()), stored))
            << TextSetting(setting);
        return stored;
    }

    ClsTempFolder content;
    ClsTempFolder served;
    std::string keptContent;
    ClsLocalServer server;
    std::unique_ptr<ClsMultiPlayer> audio;
    std::unique_ptr<ClsArrangementPlayer> arrangementPlayer;
    ClsPointer<ClsDisplaySettingsView> display;
};

TEST_F(BackgroundChoiceTest, TheCatalogueGivesOneTilePerUsableElementAndAFolderItsOwnChooser)
{
    // Only backgroundsSubscribed gives tiles at the top level: plain.jpg from backgrounds never
    // appears among the entries.
    Serve();
    ClsBackgroundChoiceView& chooser = OpenChooser();
    WaitForCatalogue(chooser);
    EXPECT_TRUE(chooser.Problem().IsEmpty()) << chooser.Problem().CStr();
    const auto& entries = chooser.Entries();
    // Five entries: the own-files tile plus folder, gradient, picture and video. The picture
    // without a small picture, the bare string, the paths with "..", the absolute path, the links
    // ".." and "a/b" and the escaping videoSmall all give no tile.
    ASSERT_EQ(entries.count, 5u);
    EXPECT_EQ(entries.items[0].kind, ClsBackgroundChoiceEntry::folderKind);
    EXPECT_EQ(std::string(entries.items[0].name.CStr()), ClsBackgroundChoiceView::ownFilesName);
    EXPECT_EQ(entries.items[1].kind, ClsBackgroundChoiceEntry::folderKind);
    EXPECT_EQ(std::string(entries.items[1].name.CStr()), "Tom & Jerry");
    EXPECT_EQ(entries.items[2].kind, ClsBackgroundChoiceEntry::gradientKind);
    EXPECT_EQ(entries.items[2].colourFrom, (ClsColour3{255, 0, 0}));
    // Blue 511 in the catalogue arrives as 255, and the red "from" colour is kept as given.
    EXPECT_EQ(entries.items[2].colourTo, (ClsColour3{0, 128, 255}));
    EXPECT_EQ(entries.items[3].kind, ClsBackgroundChoiceEntry::pictureKind);
    // The catalogue's &#x20; is the XML reference for a space, so the name matches the file on
    // disk.
    EXPECT_EQ(std::string(entries.items[3].picture.CStr()), "Sea side.jpg");
    EXPECT_EQ(std::string(entries.items[3].smallPicture.CStr()), "Sea side_sm.jpg");
    // For a video the picture field holds the video's file name.
    EXPECT_EQ(entries.items[4].kind, ClsBackgroundChoiceEntry::videoKind);
    EXPECT_EQ(std::string(entries.items[4].picture.CStr()), "waves.webm");
    // One catalogue fetch, over TLS, under /contentV1/visual2/.
    EXPECT_EQ(CatalogueRequests(), std::vector<std::string>{"tls /contentV1/visual2/index.plist"});
    // A 500 px chooser: tiles of 240 x 135.
    ClsPointer<ClsTableRowView> tile = chooser.Tile(0, 1);
    auto* generic = dynamic_cast<ClsTableGenericRowView*>(tile.Object());
    ASSERT_NE(generic, nullptr);
    // 135 is 240 * 9 / 16, so each tile keeps 16:9.
    EXPECT_EQ(generic->HostedView()->FinalWidth(), 240);
    EXPECT_EQ(generic->HostedView()->FinalHeight(), 135);
    // No name from the catalogue reached a path outside the visual folder.
    EXPECT_FALSE(std::filesystem::exists(content.Path() + "outside.jpg"));
    // Checks the log, so no request left the served root through "..".
    for (const std::string& line : Lines(served.Path() + "requests.log"))
        EXPECT_EQ(line.find(".."), std::string::npos) << line;
    // The previews must finish before the log and the golden render are read.
    WaitForPreviews(chooser);
    // Every preview came, and over TLS, as the catalogue did.
    EXPECT_EQ(PreviewRequests(), (std::vector<std::string>{"tls /contentV1/visual2/Sea%20side_sm.jpg",
                                                           "tls /contentV1/visual2/waves_sm.jpg"}));
    EXPECT_TRUE(MatchesGolden(harness.Render(), "screens/library/background-chooser"));
}

TEST_F(BackgroundChoiceTest, AFolderOpensItsOwnChooserWhosePictureBecomesTheDefaultBackground)
{
    Serve();
    ClsBackgroundChoiceView& top = OpenChooser();
    WaitForCatalogue(top);
    // The operator does not wait for the previews.
    ClickTile(top, 1);
    auto* folder = dynamic_cast<ClsBackgroundChoiceView*>(stack->TopPage());
    ASSERT_NE(folder, nullptr);
    ASSERT_NE(folder, &top);
    WaitForCatalogue(*folder);
    // The folder is kept with a trailing slash, which prefixes every setting picked inside it.
    EXPECT_EQ(std::string(folder->Folder().CStr()), "Tom & Jerry/");
    // The folder's catalogue path is escaped as one segment: the space becomes %20, "&" becomes
    // %26 and "/" becomes %2F.
    EXPECT_EQ(CatalogueRequests(), (std::vector<std::string>{"tls /contentV1/visual2/index.plist",
                                                             "tls /contentV1/visual2/Tom%20%26%20Jerry%2Findex.plist"}));
    ASSERT_EQ(folder->Entries().count, 1u);
    ClickTile(*folder, 0);
    // Both the picture and its small picture carry the folder prefix.
    EXPECT_EQ(TextSetting("background"), "Tom & Jerry/Forest.jpg");
    EXPECT_EQ(TextSetting("backgroundSmall"), "Tom & Jerry/Forest_sm.jpg");
    // A picture pick sets colourFrom to 0.
    EXPECT_EQ(Int("colourFrom"), 0);
    // One pick pops both choosers and shows the display page again.
    EXPECT_EQ(stack->TopPage(), display.Object());
}

// A catalogue folder named as the own-files tile imports the operator's own
// file, as that tile does, and the pick made two choosers deep still brings
// the display page back.
TEST_F(BackgroundChoiceTest, ACatalogueFolderNamedAsTheOwnFilesTileImportsAnOwnFile)
{
    // The escaped folder's catalogue holds only a link named like the own-files tile.
    Serve(topCatalogue, "server", ownNamedFolderCatalogue);
    const std::string path = served.Path() + "own.jpg";
    ClsSurface photo;
    ASSERT_TRUE(photo.Create(320, 200, 1));
    ASSERT_TRUE(SaveJpegImage(ClsString::FromText(path.c_str()), photo));
    ClsBackgroundChoiceView& top = OpenChooser();
    WaitForCatalogue(top);
    ClickTile(top, 1);
    auto* folder = dynamic_cast<ClsBackgroundChoiceView*>(stack->TopPage());
    ASSERT_NE(folder, nullptr);
    WaitForCatalogue(*folder);
    ASSERT_EQ(folder->Entries().count, 1u);
    // The folder's only tile is index 0, so ImportTyped clicks it and expects the path page.
    ImportTyped(*folder, path);
    // No third catalogue fetch: the own-named link was not opened as a folder.
    EXPECT_EQ(CatalogueRequests().size(), 2u);
    // The imported file is stored under User/.
    EXPECT_EQ(TextSetting("background").rfind("User/", 0), 0u) << TextSetting("background");
    EXPECT_EQ(stack->TopPage(), display.Object());
}

TEST_F(BackgroundChoiceTest, ACatalogueServerWithoutATrustedCertificateGivesNoTiles)
{
    // other-ca fails against the CA trusted in SetUp.
    Serve(topCatalogue, "other-ca");
    ClsBackgroundChoiceView& chooser = OpenChooser();
    WaitForCatalogue(chooser);
    EXPECT_FALSE(chooser.CatalogueRead());
    EXPECT_FALSE(chooser.Problem().IsEmpty());
    // Only the own-files tile remains.
    ASSERT_EQ(chooser.Entries().count, 1u);
    EXPECT_EQ(std::string(chooser.Entries().items[0].name.CStr()), ClsBackgroundChoiceView::ownFilesName);
    // The problem is shown as a modal.
    EXPECT_NE(harness.root->ActiveModal(), nullptr);
}

// A catalogue cut short, between its tags or inside a text, would offer only
// the backgrounds before the cut as if they were all.
TEST_F(BackgroundChoiceTest, ACatalogueCutShortGivesNoTilesAndSaysSo)
{
    const std::string whole = topCatalogue;
    // Cut just before the dictionary of only.jpg, so the catalogue ends inside the array with
    // earlier elements complete.
    const std::string cut = whole.substr(0, whole.find("<dict><key>Picture</key><string>only.jpg"));
    Serve(cut.c_str());
    ClsBackgroundChoiceView& chooser = OpenChooser();
    WaitForCatalogue(chooser);
    EXPECT_FALSE(chooser.CatalogueRead());
    EXPECT_EQ(std::string(chooser.Problem().CStr()), "it arrived incomplete");
    ASSERT_EQ(chooser.Entries().count, 1u);
    EXPECT_NE(harness.root->ActiveModal(), nullptr);
}

TEST_F(BackgroundChoiceTest, OfflineTheOwnFilesTileStaysAndThePageSaysWhy)
{
    // Serve is not called, so no server answers on the test ports.
    ClsBackgroundChoiceView& chooser = OpenChooser();
    WaitForCatalogue(chooser);
    EXPECT_FALSE(chooser.Problem().IsEmpty());
    ASSERT_EQ(chooser.Entries().count, 1u);
    EXPECT_EQ(std::string(chooser.Entries().items[0].name.CStr()), ClsBackgroundChoiceView::ownFilesName);
    EXPECT_NE(harness.root->ActiveModal(), nullptr);
    EXPECT_TRUE(MatchesGolden(harness.Render(), "screens/library/background-chooser-offline"));
}

TEST_F(BackgroundChoiceTest, AnOwnJpegIsCopiedWithItsThumbnailAndBecomesTheDefaultBackground)
{
    ClsSurface photo;
    ASSERT_TRUE(photo.Create(400, 300, 1));
    // The upper-case .JPEG extension is accepted, and the stored name ends in .jpg.
    ImportOwnJpeg(photo, "photo.JPEG");
    const std::string background = TextSetting("background");
    // 17 characters: "User/", eight more, then ".jpg", which therefore starts at offset 13.
    ASSERT_EQ(background.size(), std::string("User/abcdefgh.jpg").size()) << background;
    EXPECT_EQ(background.substr(0, 5), "User/");
    EXPECT_EQ(background.substr(13), ".jpg");
    const std::string small = TextSetting("backgroundSmall");
    // The thumbnail takes the first 13 characters and adds "(sm).jpg", e.g. User/abcdefgh(sm).jpg.
    EXPECT_EQ(small, background.substr(0, 13) + "(sm).jpg");
    ClsSurface thumbnail;
    ASSERT_TRUE(LoadJpegImage(ClsString::FromText((content.Path() + "visual/" + small).c_str()), thumbnail));
    // At the harness's default scale the thumbnail is exactly the constant size.
    EXPECT_EQ(thumbnail.right, ClsBackgroundChoiceView::thumbnailWidth);
    EXPECT_EQ(thumbnail.bottom, ClsBackgroundChoiceView::thumbnailHeight);
    EXPECT_EQ(stack->TopPage(), display.Object());
}

// A 4:3 photo for a 16:9 screen is stored cropped to 16:9 about its middle:
// the bands above and below go, and the disc in its middle stays round.
TEST_F(BackgroundChoiceTest, AnOwnPictureOfOtherProportionsIsStoredCroppedToTheScreens)
{
    ClsSurface photo;
    ASSERT_TRUE(photo.Create(400, 300, 1));
    photo.FillRect(0, 0, 400, 300, 200, 30, 30, 255);
    // The blue fills rows 37 to 261, the 225 rows a centred 16:9 crop keeps; the red shows only in
    // the bands above and below.
    photo.FillRect(0, 37, 400, 262, 30, 30, 200, 255);
    // A disc of radius 100 about (200, 150); moved up by 37 rows, its centre lands at (200, 113).
    for (int32_t y = 50; y < 250; ++y)
        for (int32_t x = 100; x < 300; ++x)
            if ((x - 200) * (x - 200) + (y - 150) * (y - 150) <= 100 * 100) photo.FillRect(x, y, x + 1, y + 1, 30, 200, 30, 255);
    ImportOwnJpeg(photo, "photo.jpg");
    ClsSurface stored;
    ASSERT_TRUE(LoadJpegImage(ClsString::FromText((content.Path() + "visual/" + TextSetting("background")).c_str()),
                              stored));
    // 400 wide and 400 * 9 / 16 = 225 high.
    ASSERT_EQ(stored.Bounds(), (ClsRect{0, 0, 400, 225}));
    const auto near = [&](int32_t x, int32_t y, int red, int green, int blue)
    {
        const uint8_t* pixel = stored.DevicePixel(x, y);
        // A tolerance of 30 per channel absorbs the JPEG loss.
        return std::abs(pixel[0] - red) < 30 && std::abs(pixel[1] - green) < 30 && std::abs(pixel[2] - blue) < 30;
    };
    // The disc's centre is at (200, 113) now: 95 px out it is green on every
    // side, 105 px out blue, as in the photo.
    const struct
    {
        int32_t x, y;
        bool disc;
    } points[] = {{200, 113, true},  {105, 113, true},  {295, 113, true},  {200, 18, true},  {200, 208, true},
                  {95, 113, false},  {305, 113, false}, {200, 8, false},   {200, 218, false}, {2, 2, false},
                  {397, 222, false}};
    for (const auto& point : points)
        EXPECT_TRUE(point.disc ? near(point.x, point.y, 30, 200, 30) : near(point.x, point.y, 30, 30, 200))
            << point.x << "," << point.y;
}

// A picture's transparency is laid over black once, whatever its type: a
// 4:3 picture of 200, 100, 50 at alpha 128, stored cropped to the screen's
// 16:9, shows 100, 50, 25 in the crop and in its thumbnail.
TEST_F(BackgroundChoiceTest, AnOwnPicturesTransparencyIsLaidOverBlackOnce)
{
    std::vector<uint8_t> rows;
    for (int k = 0; k < 400 * 300; ++k)
        rows.insert(rows.end(), {200, 100, 50, 128});
    const struct
    {
        const char* name;
        std::function<void(const std::string&)> write;
    } cases[] = {
        {"see-through.png",
         [&](const std::string& path)
         { WritePng(path, {.width = 400, .height = 300, .colourType = PNG_COLOR_TYPE_RGB_ALPHA, .rows = rows}); }},
        {"see-through.tiff", [&](const std::string& path) { WriteTiff(path, 400, 300, 4, rows); }},
    };
    // Each case imports again; StoredPicture reads the settings as they are after that import.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = served.Path() + c.name;
        c.write(path);
        ImportOwnFile(path);
        for (const char* setting : {"background", "backgroundSmall"})
        {
            SCOPED_TRACE(setting);
            const ClsSurface stored = StoredPicture(setting);
            ASSERT_TRUE(stored.HasPixels());
            // The middle pixel lies inside the crop for both the background and the thumbnail.
            const uint8_t* pixel = stored.DevicePixel(stored.right / 2, stored.bottom / 2);
            EXPECT_NEAR(pixel[0], 100, 4);
            EXPECT_NEAR(pixel[1], 50, 4);
            EXPECT_NEAR(pixel[2], 25, 4);
        }
    }
}

// On a display of scale 2 the thumbnail has the pixels the tile shows:
// its size times the scale.
TEST_F(BackgroundChoiceTest, AnOwnPicturesThumbnailAtScaleTwoHasTwiceItsSize)
{
    // Set before the import, so the thumbnail is made at scale 2.
    harness.root->pixelScale = 2;
    ClsSurface photo;
    ASSERT_TRUE(photo.Create(800, 600, 1));
    ImportOwnJpeg(photo, "photo.jpg");
    const std::string small = TextSetting("backgroundSmall");
    ClsSurface thumbnail;
    ASSERT_TRUE(LoadJpegImage(ClsString::FromText((content.Path() + "visual/" + small).c_str()), thumbnail))
        << small;
    EXPECT_EQ(thumbnail.right, 2 * ClsBackgroundChoiceView::thumbnailWidth);
    EXPECT_EQ(thumbnail.bottom, 2 * ClsBackgroundChoiceView::thumbnailHeight);
}

TEST_F(BackgroundChoiceTest, ARefusedTypeOrAFailedCopyLeavesNothingAndSaysSo)
{
    const std::string missing = served.Path() + "missing.jpg";
    // A type the import takes, but no picture inside.
    const std::string notAPicture = served.File("letter.jpg", "Dear all,\n");
    // Three paths, each expected to end in a modal with no User file and no background setting.
    for (const std::string& path : {served.Path() + "photo.tif", missing, notAPicture})
    {
        SCOPED_TRACE(path);
        // Rewritten on every pass, with only a few header bytes inside.
        served.File("photo.tif", "II*");
        // A fresh stack gives each pass its own chooser.
        NewStack();
        ClsBackgroundChoiceView& chooser = OpenChooser();
        WaitForCatalogue(chooser);
        harness.root->DismissModal();
        ImportTyped(chooser, path);
        EXPECT_NE(harness.root->ActiveModal(), nullptr);
        harness.root->DismissModal();
        EXPECT_TRUE(UserFiles().empty());
        // "<absent>" is what TextSetting gives here after an import that stored nothing.
        EXPECT_EQ(TextSetting("background"), "<absent>");
    }
}

TEST_F(BackgroundChoiceTest, OwnFilesAreRefusedWhileASongPlays)
{
    ClsBackgroundChoiceView& chooser = OpenChooser();
    WaitForCatalogue(chooser);
    harness.root->DismissModal();
    // Set directly, so the chooser sees a song playing.
    arrangementPlayer->playing = true;
    ClickTile(chooser, 0);
    // The own-files tile opens no page; only a modal appears.
    EXPECT_EQ(stack->TopPage(), &chooser);
    EXPECT_NE(harness.root->ActiveModal(), nullptr);
    // Cleared before TearDown releases the player.
    arrangementPlayer->playing = false;
}
} // namespace

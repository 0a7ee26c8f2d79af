/*
 * Lets the operator pick a projector background from tiles. A catalogue for one folder is fetched
 * from the content server, each usable element becomes a folder, gradient, picture or video tile,
 * and a pick is handed to resultCallback. SetFolder builds the first tiles and connects;
 * OnConnected sends one GET for the folder's index.plist, and OnResponseReceived parses it into
 * catalogue and rebuilds. Any failure goes once through CatalogueFailed. entries holds one entry
 * per tile in tile order, so a selected row and column index it directly. A folder tile pushes a
 * new chooser onto the same stack; the own-files tile imports a file into visual/User/, cropped to
 * the screen's proportions and given a thumbnail.
 */
#include "screens/library/BackgroundChoiceView.h"

#include "data/Settings.h"
#include "foundation/File.h"
#include "foundation/Log.h"
#include "foundation/UniqueFileName.h"
#include "foundation/Xml.h"
#include "foundation/XmlReader.h"
#include "graphics/PictureCrop.h"
#include "net/PercentEncoding.h"
#include "platform/ContentFolder.h"
#include "platform/FileSystem.h"
#include "playback/ArrangementPlayer.h"
#include "playback/BackgroundView.h"
#include "playback/ExternalView.h"
#include "playback/PictureFile.h"
#include "screens/library/OwnFilePathView.h"
#include "toolkit/FileDialogFlag.h"
#include "foundation/Product.h"
#include "toolkit/MessageView.h"
#include "toolkit/StackView.h"
#include "toolkit/TableGenericRowView.h"

#include <cstring>

namespace
{
// Passed to ApplyHsv when each tile's black background colour is set.
constexpr int32_t tileFadeMs = 200;

// ending is matched against the end of the path, and extension is the ending the stored copy is
// given; both spellings of jpeg map to .jpg.
struct ImportKind
{
    const char* ending;
    const char* extension;
};
// Compared byte for byte at the end of the chosen path.
constexpr ImportKind importKinds[] = {
    {".jpg", ".jpg"},   {".JPG", ".jpg"},   {".jpeg", ".jpg"}, {".JPEG", ".jpg"}, {".png", ".png"},
    {".PNG", ".png"},   {".tiff", ".tiff"}, {".TIFF", ".tiff"}, {".webm", ".webm"}, {".WEBM", ".webm"},
};

// Returns the first kind whose ending the path ends with, or null: "Beach.JPEG" gives ".jpg",
// while "Beach.Jpg" matches no entry and gives null. The length test keeps the comparison inside
// the string.
const char* ImportExtension(const ClsString& path)
{
    const uint64_t length = path.Length();
    for (const ImportKind& kind : importKinds)
    {
        const uint64_t ending = strlen(kind.ending);
        if (length >= ending && strcmp(path.CStr() + length - ending, kind.ending) == 0) return kind.extension;
    }
    return nullptr;
}

// The content folder's text with "visual/" appended; the picture names in this file are relative
// to it.
ClsString VisualFolder()
{
    ClsString path = ClsString::FromText(GetContentFolder().c_str());
    path.AppendText("visual/");
    return path;
}

// A name from the catalogue that may become part of a path under "visual/":
// not empty, relative, without a ".." part, a backslash or a control
// character. A folder's name has no "/" at all.
bool SafeName(const ClsString& name, bool folderName)
{
    const char* text = name.CStr();
    // Empty names and names starting with "/" are refused first.
    if (text[0] == '\0' || text[0] == '/') return false;
    for (const char* c = text; *c != '\0'; ++c)
    {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte < 0x20 || byte == 0x7F || byte == '\\' || (folderName && byte == '/')) return false;
    }
    // Walks each "/"-separated part, stepping past the slash that strchr stops on, and refuses a
    // part that is exactly ".." or ".". So "a/../b" and "./a" fail, while "a/b", ".hidden" and
    // "..x" pass.
    for (const char* part = text; part != nullptr; part = strchr(part, '/'))
    {
        if (*part == '/') ++part;
        if (part[0] == '.' && part[1] == '.' && (part[2] == '/' || part[2] == '\0')) return false;
        if (part[0] == '.' && (part[1] == '/' || part[1] == '\0')) return false;
    }
    return true;
}

// The projector's proportions: its view's size once it has one, else 16:9.
ClsRect ScreenArea(const ClsArrangementPlayer* chooserPlayer)
{
    // The chooser's own player comes first, then the existing shared one. When there is neither,
    // or its external view has no size yet, the 16:9 rect is used; only the proportions matter to
    // the crop.
    const ClsArrangementPlayer* player =
        chooserPlayer != nullptr ? chooserPlayer : ClsArrangementPlayer::ExistingInstance();
    const ClsExternalView* screen = player != nullptr ? player->externalView : nullptr;
    if (screen != nullptr && screen->FinalWidth() > 0 && screen->FinalHeight() > 0)
        return {0, 0, screen->FinalWidth(), screen->FinalHeight()};
    return {0, 0, 16, 9};
}

// Replaces the stored copy of a picture of other proportions than the
// screen's by its centred crop, a JPEG under a new name in the folder, so
// that it is never shown distorted; name, dot and copy then name that file
// and picture holds it. False, with no crop stored, when it cannot be made
// or written.
bool StoreCroppedToScreen(const ClsString& folder, const ClsRect& screen, ClsString& name, ClsString& dot,
                          ClsString& copy, ClsSurface& picture)
{
    // When the centred crop is the whole picture, the proportions already match: nothing is
    // written, and name, dot, copy and picture keep their values. Example: a 1920×1080 picture on
    // a 16:9 screen returns here.
    if (CentredCrop(picture.right, picture.bottom, screen.right, screen.bottom) ==
        ClsRect{0, 0, picture.right, picture.bottom})
        return true;
    ClsSurface cropped;
    if (!CropToScreen(picture, screen.right, screen.bottom, cropped)) return false;
    const ClsString jpeg = ClsString::FromText(".jpg");
    ClsString croppedName;
    // The crop gets its own name with ".jpg" in the same folder, so the first copy still exists if
    // saving fails.
    MakeUniqueFileName(folder, jpeg, croppedName);
    ClsString path = ClsString::Concat(folder, croppedName);
    path.Append(jpeg);
    if (!SaveJpegImage(path, cropped))
    {
        // A failed save removes whatever was written of the crop; the first copy stays, and the
        // caller deletes it.
        if (!FileDelete(path)) ClsLog::Printf("Error: %s could not be deleted\n", path.CStr());
        return false;
    }
    // The first copy is deleted only once the crop is saved; a failed delete is logged, and the
    // crop is still used.
    if (!FileDelete(copy)) ClsLog::Printf("Error: %s could not be deleted\n", copy.CStr());
    name = croppedName;
    dot = jpeg;
    copy = path;
    picture = std::move(cropped);
    return true;
}

const ClsVariant& Key(const ClsVariant& dictionary, const char* key)
{
    // Looks a value up by text key; Present treats a value of type typeNull as a key that is
    // absent.
    return dictionary.Lookup(ClsVariant::FromText(key));
}

bool Present(const ClsVariant& value)
{
    return value.GetType() != ClsVariant::typeNull;
}

ClsColour3 ColourOf(const ClsVariant& value)
{
    // Each channel is read as an integer and narrowed to 8 bits, modulo 256: 255 stays 255, and
    // 256 becomes 0.
    return {static_cast<uint8_t>(Key(value, "Red").ToInt()), static_cast<uint8_t>(Key(value, "Green").ToInt()),
            static_cast<uint8_t>(Key(value, "Blue").ToInt())};
}
} // namespace

// A null player means the existing shared arrangement player, which is looked up each time it is
// needed.
ClsBackgroundChoiceView::ClsBackgroundChoiceView(ClsArrangementPlayer* givenPlayer) : player(givenPlayer) {}

ClsBackgroundChoiceView::~ClsBackgroundChoiceView()
{
    // Clears the connection's target, so the connection holds no pointer to this view once the
    // view is gone.
    EndConnection();
}

bool ClsBackgroundChoiceView::SetFolder(const ClsString& newFolder)
{
    // The folder is empty for the root and otherwise ends in "/", as OnRowSelected builds it; it
    // prefixes both the request path and every file name read.
    folder = newFolder;
    Init();
    SetTitle(ClsString::FromText("Background"));
    SetColumnCount(columns);
    ClsString host;
    ClsSettings::Instance().GetString(ClsString::FromText("data_host"), host);
    // Tiles are built before anything is fetched, so the root shows its own-files tile at once;
    // the catalogue's tiles come when OnResponseReceived rebuilds.
    BuildTiles();
    // The new connection reports to this view through OnConnected, OnResponseReceived and
    // OnClosed.
    connection = std::make_unique<ClsSocketHttp>();
    connection->SetTarget(this, 0);
    if (host.IsEmpty())
    {
        CatalogueFailed("no content server is set");
        return false;
    }
    // The catalogue's names become paths and tiles: only the server itself
    // may give them.
    if (!connection->Open(true, true) || !connection->Connect(host, false))
        if (!catalogueRead && problem.IsEmpty()) CatalogueFailed("cannot connect to the content server");
    // A failed open or connect has been reported above, unless something was already read or
    // reported. After a good connect, the catalogue arrives later through the callbacks. Every
    // path returns false.
    return false;
}

void ClsBackgroundChoiceView::EndConnection()
{
    // The connection exists only once SetFolder has run, hence the check.
    if (connection) connection->SetTarget(nullptr, 0);
}

void ClsBackgroundChoiceView::OnConnected(int64_t, int32_t result)
{
    // A request is sent at most once per chooser, and not at all after the catalogue is read,
    // however often the connection reports.
    if (catalogueRequested || catalogueRead) return;
    if (result != 0)
    {
        CatalogueFailed("cannot connect to the content server");
        return;
    }
    catalogueRequested = true;
    ClsHttpRequest request;
    request.method = ClsString::FromText("GET");
    // The path is /contentV1/visual2/ followed by the percent-encoded folder and index.plist, so
    // the root folder, which is empty, asks for /contentV1/visual2/index.plist.
    request.url.path = ClsString::FromText("/contentV1/visual2/");
    request.url.path.Append(PercentEncode(folder));
    request.url.path.AppendText("index.plist");
    if (!connection->SendRequest(request, nullptr, 0)) CatalogueFailed("cannot ask the content server");
}

void ClsBackgroundChoiceView::OnResponseReceived(int64_t, bool ok, const ClsHttpResponse* response, uint8_t* body,
                                                 uint64_t bodyLength, bool*)
{
    // Once a catalogue is in place, later responses are ignored.
    if (catalogueRead) return;
    // A failed transfer, a missing response or any status outside 200–299 counts as a failure.
    if (!ok || response == nullptr || response->status < 200 || response->status > 299)
    {
        CatalogueFailed("the content server did not send it");
        return;
    }
    ClsXml document(ClsXml::Document, ClsString());
    ClsString error;
    ClsXmlReader reader;
    // The body is taken together with its length, so it needs no terminating zero.
    const ClsString text = ClsString::FromBytes(reinterpret_cast<const char*>(body), bodyLength);
    if (!reader.Parse(text, &document, error))
    {
        ClsLog::Printf("Error: %s\n", error.CStr());
        CatalogueFailed("it is not readable");
        return;
    }
    // A catalogue cut short would offer only the backgrounds before the cut.
    if (reader.EndedInsideAnElement())
    {
        CatalogueFailed("it arrived incomplete");
        return;
    }
    const ClsXml* root = document.FirstChild();
    // Leading nodes that are not elements are skipped; the first element is read as the plist.
    while (root != nullptr && root->GetKind() != ClsXml::Element)
        root = root->NextSibling();
    ClsVariant read;
    // The catalogue must be a dictionary; an array or a single value at the top is refused.
    if (root == nullptr || !root->ReadPlist(read) || read.GetType() != ClsVariant::typeDictionary)
    {
        CatalogueFailed("it is not readable");
        return;
    }
    catalogue = read;
    catalogueRead = true;
    // A failure reported earlier is cleared, because a readable catalogue has arrived after all.
    problem = ClsString();
    BuildTiles();
}

void ClsBackgroundChoiceView::OnClosed(int64_t, int32_t)
{
    // A close after the catalogue was read, or after a failure was already reported, adds no
    // message.
    if (!catalogueRead && problem.IsEmpty()) CatalogueFailed("the content server closed the connection");
}

void ClsBackgroundChoiceView::CatalogueFailed(const char* reason)
{
    // Only the first failure is logged and shown, and none after the catalogue is read; problem
    // holds its reason and blocks the rest.
    if (catalogueRead || !problem.IsEmpty()) return;
    problem = ClsString::FromText(reason);
    ClsLog::Printf("Warning: the backgrounds catalogue of folder \"%s\" could not be read: %s\n", folder.CStr(),
                   reason);
    ClsMessageView::Show("Error", "Failed to load the backgrounds: %s.", reason);
}

// Keys are tried in a fixed order: link makes a folder, ColourFrom with ColourTo a gradient,
// Picture with PictureSmall a picture, and video with videoSmall a video. An element with none of
// these, or with a name failing SafeName, makes no entry.
bool ClsBackgroundChoiceView::ReadEntry(const ClsVariant& element, ClsBackgroundChoiceEntry& entry) const
{
    if (element.GetType() != ClsVariant::typeDictionary) return false;
    const ClsVariant& link = Key(element, "link");
    const ClsVariant& from = Key(element, "ColourFrom");
    const ClsVariant& to = Key(element, "ColourTo");
    const ClsVariant& picture = Key(element, "Picture");
    const ClsVariant& pictureSmall = Key(element, "PictureSmall");
    const ClsVariant& video = Key(element, "video");
    const ClsVariant& videoSmall = Key(element, "videoSmall");
    const ClsVariant* large = nullptr;
    const ClsVariant* small = nullptr;
    if (Present(link))
    {
        entry.kind = ClsBackgroundChoiceEntry::folderKind;
        entry.name = link.ToString();
        // A folder's name must be a single part, as it is appended to the path with "/" after it.
        return SafeName(entry.name, true);
    }
    if (Present(from) && Present(to))
    {
        entry.kind = ClsBackgroundChoiceEntry::gradientKind;
        entry.colourFrom = ColourOf(from);
        entry.colourTo = ColourOf(to);
        return true;
    }
    if (Present(picture) && Present(pictureSmall))
    {
        entry.kind = ClsBackgroundChoiceEntry::pictureKind;
        large = &picture;
        small = &pictureSmall;
    }
    else if (Present(video) && Present(videoSmall))
    {
        entry.kind = ClsBackgroundChoiceEntry::videoKind;
        large = &video;
        small = &videoSmall;
    }
    else
        return false;
    const ClsString largeName = large->ToString();
    const ClsString smallName = small->ToString();
    if (!SafeName(largeName, false) || !SafeName(smallName, false)) return false;
    // File names are prefixed with this chooser's folder, so "a.jpg" in "Nature/" becomes
    // "Nature/a.jpg".
    entry.picture = ClsString::Concat(folder, largeName);
    entry.smallPicture = ClsString::Concat(folder, smallName);
    return true;
}

void ClsBackgroundChoiceView::AddTile(const ClsBackgroundChoiceEntry& entry)
{
    // The width less tileGap is shared out among the columns, and each preview is 16:9. Were that
    // width 960 over 3 columns, each preview would be 320×180.
    const int32_t tileWidth = (FinalWidth() - tileGap) / columns;
    auto preview = ClsPointer<ClsBackgroundView>::FromObject(new ClsBackgroundView());
    preview->SetSize(tileWidth, tileWidth * 9 / 16, 0, 0, 0);
    const uint8_t grey[3] = {folderGrey, folderGrey, folderGrey};
    switch (entry.kind)
    {
    case ClsBackgroundChoiceEntry::folderKind:
        preview->SetColourAndText(grey, entry.name);
        break;
    case ClsBackgroundChoiceEntry::gradientKind:
        preview->Clear();
        preview->SetGradient(entry.colourFrom.data(), entry.colourTo.data());
        break;
    default:
        // Picture and video tiles alike show their small picture.
        preview->SetPicture(entry.smallPicture);
        break;
    }
    auto tile = ClsPointer<ClsTableGenericRowView>::FromObject(new ClsTableGenericRowView());
    tile->SetView(preview);
    ClsColour black;
    black.FromRgb(0, 0, 0);
    // The tile's black background is set through its HSV fields, taken from RGB 0,0,0.
    black.UpdateHsvFromRgb();
    tile->backgroundColour.hue = black.hue;
    tile->backgroundColour.saturation = black.saturation;
    tile->backgroundColour.value = black.value;
    tile->backgroundColour.defined = 1;
    tile->backgroundColour.ApplyHsv(tileFadeMs);
    tile->selectable = true;
    // The entry is appended first, and the tile is added only if that succeeds, which keeps
    // entries index for index with the tiles.
    if (!entries.Append(entry)) return;
    ClsTable2DView::AddTile(tile);
}

void ClsBackgroundChoiceView::BuildTiles()
{
    // builtWidth lets Layout tell when the width, and with it the tile size, has changed.
    builtWidth = FinalWidth();
    // Tiles and entries are cleared together so their indices stay paired.
    BeginUpdateAndClear();
    entries.Clear();
    // The operator's own files do not depend on the content server.
    if (folder.IsEmpty())
    {
        ClsBackgroundChoiceEntry own;
        own.kind = ClsBackgroundChoiceEntry::folderKind;
        own.name = ClsString::FromText(ownFilesName);
        AddTile(own);
    }
    const ClsVariant& subscribed = Key(catalogue, "backgroundsSubscribed");
    // A non-empty backgroundsSubscribed list takes the place of backgrounds; a value that is not
    // an array makes no tiles.
    const ClsVariant& list = subscribed.ArrayView().count != 0 ? subscribed : Key(catalogue, "backgrounds");
    const ClsArray<ClsVariant> elements = list.GetType() == ClsVariant::typeArray ? list.ArrayView()
                                                                                   : ClsArray<ClsVariant>();
    for (uint64_t i = 0; i < elements.count; ++i)
    {
        ClsBackgroundChoiceEntry entry;
        // An element that makes no entry is logged and skipped, so a tile's index can differ from
        // its element's index in the list.
        if (ReadEntry(elements.items[i], entry))
            AddTile(entry);
        else
            ClsLog::Printf("Background %llu of folder \"%s\" makes no tile\n", static_cast<unsigned long long>(i),
                           folder.CStr());
    }
    Scroll().UpdateContentLayout();
    EndUpdate();
}

bool ClsBackgroundChoiceView::Layout(int32_t newWidth, int32_t newHeight)
{
    const bool result = ClsTable2DView::Layout(newWidth, newHeight);
    // The tiles' previews follow the width.
    if (builtWidth >= 0 && newWidth != builtWidth) BuildTiles();
    return result;
}

bool ClsBackgroundChoiceView::Playing() const
{
    const ClsArrangementPlayer* arrangementPlayer =
        player != nullptr ? player : ClsArrangementPlayer::ExistingInstance();
    // With no player at all, nothing counts as playing.
    return arrangementPlayer != nullptr && arrangementPlayer->playing;
}

bool ClsBackgroundChoiceView::OnRowSelected(int64_t row, int64_t column, int64_t)
{
    if (row < 0 || column < 0 || column >= columns) return true;
    // Tiles run row by row: with 3 columns, row 1 column 2 is entry 5. A spot past the last tile
    // does nothing.
    const uint64_t index = static_cast<uint64_t>(row * columns + column);
    if (index >= entries.count) return true;
    // A chooser left for another page (a pick made, a folder opened) still
    // slides under the pointer: the second press of a double click must not
    // choose again.
    auto* stack = dynamic_cast<ClsStackView*>(Parent().Object());
    if (stack != nullptr && stack->TopPage() != this) return true;
    const ClsBackgroundChoiceEntry entry = entries.items[index];
    switch (entry.kind)
    {
    case ClsBackgroundChoiceEntry::folderKind:
    {
        // A catalogue folder of that name stands for the own-files tile.
        if ((folder.IsEmpty() && index == 0) || entry.name == ClsString::FromText(ownFilesName))
            return ImportOwnFile();
        // Without a stack there is nowhere to push the sub-folder, so the press is ignored.
        if (stack == nullptr) return true;
        auto next = ClsPointer<ClsBackgroundChoiceView>::FromObject(new ClsBackgroundChoiceView(player));
        // The new chooser reports through the same callback and uses the same file dialog, so a
        // pick deeper down reaches the same receiver.
        next->resultCallback = resultCallback;
        next->openedOn = openedOn;
        next->openFileDialog = openFileDialog;
        // It is sized like this page before SetFolder builds its first tiles, whose size follows
        // the width.
        next->SetSize(FinalWidth(), FinalHeight(), 0, 0, 0);
        ClsString path = folder;
        path.Append(entry.name);
        // The path always ends with "/": folder "" and "Nature" give "Nature/", and then "Sea"
        // gives "Nature/Sea/".
        path.AppendText("/");
        next->SetFolder(path);
        stack->Push(next, Self().As<ClsStackableView>());
        return true;
    }
    case ClsBackgroundChoiceEntry::gradientKind:
        // A gradient clears both picture names, and a picture or video clears both colours.
        chosenPicture = ClsString();
        chosenSmallPicture = ClsString();
        colourFrom = entry.colourFrom;
        colourTo = entry.colourTo;
        return Report();
    default:
        chosenPicture = entry.picture;
        chosenSmallPicture = entry.smallPicture;
        colourFrom = {};
        colourTo = {};
        return Report();
    }
}

bool ClsBackgroundChoiceView::Report()
{
    // Without a receiver the pick is accepted and nothing else happens; otherwise the receiver's
    // answer is the result.
    if (!resultCallback.IsSet()) return true;
    return resultCallback.Call(Self());
}

bool ClsBackgroundChoiceView::ImportOwnFile()
{
    // The import is refused with a message while the player plays.
    if (Playing())
    {
        ClsMessageView::Show(ProductName, "Please stop playback whilst chosing user pictures.");
        return false;
    }
    std::string path;
    // The dialog-open flag is raised only while the dialog runs.
    SetFileDialogOpen(true);
    const ClsFileDialogResult result = openFileDialog({"jpg", "jpeg", "png", "tiff", "webm"}, path);
    SetFileDialogOpen(false);
    switch (result)
    {
    case ClsFileDialogResult::Chosen:
        // The chosen file is imported at this view's scale, which is used when the thumbnail is
        // made.
        return ImportFile(ClsString::FromText(path.c_str()), GetScale());
    case ClsFileDialogResult::Cancelled:
        return false;
    case ClsFileDialogResult::Unavailable:
        break;
    }
    // No dialog on this desktop: the operator types the path.
    auto* stack = dynamic_cast<ClsStackView*>(Parent().Object());
    if (stack == nullptr) return false;
    // With no dialog, a path page is given this chooser and pushed above it.
    auto page = ClsPointer<ClsOwnFilePathView>::FromObject(new ClsOwnFilePathView(Self().As<ClsBackgroundChoiceView>()));
    page->SetUp();
    return stack->Push(page, Self().As<ClsStackableView>());
}

bool ClsBackgroundChoiceView::ImportFile(const ClsString& path, int32_t scale)
{
    // The extension decides both what is accepted and what the copy is called.
    const char* extension = ImportExtension(path);
    if (extension == nullptr)
    {
        ClsMessageView::Show("Error", "Only JPG, PNG, TIFF or WEBM files are supported.");
        return false;
    }
    ClsString userFolder = VisualFolder();
    userFolder.AppendText("User/");
    // A file name under the User folder is passed, so its parent folders, the User folder
    // included, are created.
    if (!CreateParentFolders(ClsString::ConcatText(userFolder, "x")))
    {
        ClsMessageView::Show("Error", "Failed to create the folder %s", userFolder.CStr());
        return false;
    }
    ClsString dot = ClsString::FromText(extension);
    ClsString name;
    // The copy gets a name from MakeUniqueFileName in the User folder, with the normalised
    // extension.
    MakeUniqueFileName(userFolder, dot, name);
    ClsString copy = ClsString::Concat(userFolder, name);
    copy.Append(dot);
    std::string error;
    if (!PathCopyNewFile(path.CStr(), copy.CStr(), error))
    {
        ClsLog::Printf("Error: %s\n", error.c_str());
        ClsMessageView::Show("Error", "Failed to copy the file: %s", error.c_str());
        return false;
    }
    // Names are relative to the visual folder, as catalogue names are; a video keeps this one name
    // for both its picture and its small picture.
    chosenPicture = ClsString::FromText("User/");
    chosenPicture.Append(name);
    chosenPicture.Append(dot);
    chosenSmallPicture = chosenPicture;
    if (strcmp(extension, ".webm") != 0)
    {
        ClsSurface picture;
        // ".jpg" also covers .jpeg files, since ImportExtension normalised it; the last branch
        // handles .tiff.
        const bool loaded = strcmp(extension, ".jpg") == 0   ? LoadJpegImage(copy, picture)
                            : strcmp(extension, ".png") == 0 ? LoadPngImage(copy, picture)
                                                             : LoadTiffImage(copy, picture);
        // What shows through transparent pixels on the screen is black, in
        // the crop and the thumbnail alike.
        if (loaded) ComposeOverBlack(picture);
        // Cropping may replace name, dot, copy and picture with a new JPEG, which is why the names
        // are built again below. Example: a 4:3 Beach.PNG on a 16:9 screen is copied as a .png,
        // cropped into a new .jpg, and the .png is deleted.
        const bool stored = loaded && StoreCroppedToScreen(userFolder, ScreenArea(player), name, dot, copy, picture);
        if (!stored)
        {
            // A file that is no picture leaves no copy behind.
            if (!FileDelete(copy)) ClsLog::Printf("Error: %s could not be deleted\n", copy.CStr());
            ClsMessageView::Show("Error", loaded ? "Failed to crop the picture" : "Failed to load picture");
            return false;
        }
        chosenPicture = ClsString::Concat(ClsString::FromText("User/"), name);
        chosenPicture.Append(dot);
        chosenSmallPicture = chosenPicture;
        ClsSurface thumbnail;
        ClsString small = ClsString::FromText("User/");
        small.Append(name);
        small.AppendText("(sm).jpg");
        // The thumbnail is "User/<name>(sm).jpg" at thumbnailWidth×thumbnailHeight. If scaling or
        // saving fails, the full picture doubles as the small one and the import still goes on.
        if (thumbnail.ScaleFrom(picture, thumbnailWidth, thumbnailHeight, scale) &&
            SaveJpegImage(ClsString::Concat(VisualFolder(), small), thumbnail))
            chosenSmallPicture = small;
    }
    // A picture clears any gradient colours.
    colourFrom = {};
    colourTo = {};
    // With no receiver, the import reports false even though the file was copied.
    if (!resultCallback.IsSet()) return false;
    return resultCallback.Call(Self());
}

#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"
#include "foundation/Variant.h"
#include "net/SocketHttp.h"
#include "platform/FileDialog.h"
#include "playback/ArrangementSelection.h"
#include "toolkit/Table2DView.h"
#include "toolkit/ViewCallback.h"

#include <cstdint>
#include <memory>

class ClsStackView;
#include <string>
#include <vector>

class ClsArrangementPlayer;

// One tile of the background chooser.
struct ClsBackgroundChoiceEntry
{
    static constexpr int32_t gradientKind = 1;
    static constexpr int32_t pictureKind = 2;
    static constexpr int32_t videoKind = 3;
    static constexpr int32_t folderKind = 4;

    int32_t kind = 0;
    // A folder's name.
    ClsString name;
    ClsColour3 colourFrom{};
    ClsColour3 colourTo{};
    // Relative to the content folder's "visual/".
    ClsString picture;
    ClsString smallPicture;
};
LUMIVOX_RELOCATABLE(ClsBackgroundChoiceEntry);

// The page on which the operator picks a background: the content server's
// catalogue (a property list, fetched over TLS) as tiles two to a row, gradients, pictures,
// videos and folders, each folder opening a chooser of its own; and on the
// top level, always first, the tile that imports a picture or video of the
// operator's own. A pick fills the result fields and calls the result
// callback with the chooser as sender. A catalogue that cannot be had is
// said on the page.
//
// Every name the catalogue gives is checked before it becomes a path: an
// element whose names could leave the content folder's "visual/" makes no
// tile. Core thread only; the connection reports through the socket poll.
class ClsBackgroundChoiceView : public ClsTable2DView, public ClsSocketHttpTarget
{
public:
    static constexpr const char* ownFilesName = "My Photos or Videos";
    static constexpr int32_t columns = 2;
    static constexpr int32_t tileGap = 20;
    static constexpr int32_t thumbnailWidth = 144;
    static constexpr int32_t thumbnailHeight = 90;
    static constexpr uint8_t folderGrey = 128;

    // Without a player, the process-wide one decides whether a song plays.
    explicit ClsBackgroundChoiceView(ClsArrangementPlayer* player = nullptr);
    ~ClsBackgroundChoiceView() override;

    // Once, right after construction: "" is the top level, else a relative
    // path ending in "/". Starts the catalogue's download.
    bool SetFolder(const ClsString& newFolder);
    bool OnRowSelected(int64_t row, int64_t column, int64_t unused) override;
    bool Layout(int32_t newWidth, int32_t newHeight) override;

    // The operator's own file: through the system's file dialog, else a
    // page on which the path is typed.
    bool ImportOwnFile();
    // Copies the file into "User/" with a thumbnail and reports it as the
    // choice; false, with the operator told why, when it cannot.
    // scale: the pixels per unit of the screen the operator works on, which
    // the thumbnail is made for (this page may be off screen under the page
    // that asked for the path).
    bool ImportFile(const ClsString& path, int32_t scale);

    void OnConnected(int64_t tag, int32_t result) override;
    void OnResponseReceived(int64_t tag, bool ok, const ClsHttpResponse* response, uint8_t* body,
                            uint64_t bodyLength, bool* keep) override;
    void OnClosed(int64_t tag, int32_t reason) override;

    const ClsArray<ClsBackgroundChoiceEntry>& Entries() const { return entries; }
    const ClsString& Folder() const { return folder; }
    bool CatalogueRead() const { return catalogueRead; }
    // Why the catalogue is missing; empty while it loads or once it came.
    const ClsString& Problem() const { return problem; }

    // The results.
    ClsString chosenPicture;
    ClsString chosenSmallPicture;
    ClsColour3 colourFrom{};
    ClsColour3 colourTo{};
    ClsViewCallback resultCallback;
    // The stack the first chooser was pushed on, by a page that takes its
    // result back there; the folders' choosers inherit it. It holds the
    // choosers, so it outlives them.
    ClsStackView* openedOn = nullptr;
    // The dialog to ask; tests put one of their own.
    ClsFileDialogResult (*openFileDialog)(const std::vector<std::string>& extensions, std::string& path) =
        ShowOpenFileDialog;

private:
    void BuildTiles();
    void AddTile(const ClsBackgroundChoiceEntry& entry);
    // Reads one element of the catalogue's list; false for one that makes
    // no tile.
    bool ReadEntry(const ClsVariant& element, ClsBackgroundChoiceEntry& entry) const;
    void CatalogueFailed(const char* reason);
    bool Report();
    bool Playing() const;
    void EndConnection();

    ClsArrangementPlayer* player;
    ClsArray<ClsBackgroundChoiceEntry> entries;
    std::unique_ptr<ClsSocketHttp> connection;
    ClsString folder;
    bool catalogueRequested = false;
    bool catalogueRead = false;
    ClsVariant catalogue;
    ClsString problem;
    int32_t builtWidth = -1;
};

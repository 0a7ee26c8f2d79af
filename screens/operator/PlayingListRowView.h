#pragma once

#include "foundation/Pointer.h"
#include "foundation/String.h"
#include "library/Arrangement.h"
#include "library/ArrangementSection.h"
#include "library/Section.h"
#include "playback/ArrangementSelection.h"
#include "playback/BackgroundView.h"
#include "graphics/Font.h"
#include "toolkit/ProgressRowView.h"
#include "toolkit/TableHeaderFooterView.h"

#include <cstdint>

// One row of the playing queue: an arrangement's section, one of its extra
// sections (the song sections it does not use), a picture or colour item, or
// a pause. The status label at its right ("Playing", "Next" ...) is set by
// the queue from its cursors; the row only draws it.
class ClsPlayingListRowView : public ClsProgressRowView
{
public:
    static constexpr int32_t statusSize = 18;
    static constexpr int32_t statusRightInset = 30;
    static constexpr int32_t statusY = 15;
    static constexpr int32_t thumbnailX = 20;
    static constexpr int32_t thumbnailWidth = 100;
    static constexpr int32_t thumbnailHeight = 64;

    // A pause row until one of the Construct operations says otherwise.
    ClsPlayingListRowView();

    void ConstructForSection(const ClsPointer<ClsArrangement>& owner,
                             const ClsPointer<ClsArrangementSection>& entry);
    void ConstructForExtraSection(const ClsPointer<ClsArrangement>& owner,
                                  const ClsPointer<ClsSection>& extra);
    void ConstructForItem(const ClsString& path, const ClsColour3& from, const ClsColour3& to);
    void ConstructPause();

    // What the arrangement player is handed for this row: its own section,
    // before any mapping by the dynamics mode.
    ClsArrangementSelection Selection() const;
    bool HasBackground() const
    {
        return !background.IsEmpty() || IsColourSet(colourFrom) || IsColourSet(colourTo);
    }
    bool IsExtraSection() const { return extraSection; }
    void SetStatus(const char* text);
    const ClsString& Status() const { return statusText.Text(); }

    // A picture or colour row is as tall as its thumbnail, which fills it
    // from top to bottom.
    bool SetWidth(int32_t newWidth) override;
    bool Draw(ClsViewDraw* node) override;

    ClsPointer<ClsArrangementSection> arrangementSection;
    ClsPointer<ClsArrangement> arrangement;
    // The arrangement section's section, or the extra section (the row's
    // `section` is its table section's index).
    ClsPointer<ClsSection> songSection;

private:
    ClsFont statusFont;
    ClsFontText statusText;
    // Made for picture and colour rows only: a queue has hundreds of rows.
    ClsPointer<ClsBackgroundView> backgroundView;
    ClsString background;
    ClsColour3 colourFrom{};
    ClsColour3 colourTo{};
    bool extraSection = false;
};

// The header of one queued item: the song's title over the arrangement's
// name, with the edit icon at its right (placed by the header button view)
// that opens the arrangement's temporary editor.
class ClsPlayingListHeaderView : public ClsTableHeaderButtonView
{
public:
    static constexpr const char* iconFontFile = "material_icons.ttf";
    static constexpr int32_t editGlyph = 0xE88E;
    static constexpr int32_t iconSize = 34;

    explicit ClsPlayingListHeaderView(const ClsPointer<ClsArrangement>& item);

    ClsPointer<ClsArrangement> arrangement;
};

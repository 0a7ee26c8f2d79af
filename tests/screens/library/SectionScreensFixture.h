#pragma once

#include "SongScreensFixture.h"

#include "library/Arrangement.h"
#include "toolkit/TableEditView.h"

#include <cstdint>
#include <string>
#include <vector>

// A stored song with a structure to arrange, in the main view of a harness
// window. Sections Verse (100), Chorus (101) and Ending (102). The song starts
// with the verse or the chorus; the verse goes on to the chorus (through the
// short Turn) or the ending; the chorus to the verse, itself or the ending;
// the ending ends it. The verse has two pages of its own (0 s and 4 s of 8 s).
// The default arrangement (1001) and the user's own (2001) play Verse, Chorus,
// Ending.
class SectionScreensTest : public SongScreensTest
{
protected:
    static constexpr int64_t userId = 7;
    static constexpr int64_t defaultArrangementId = 1001;
    static constexpr int64_t ownArrangementId = 2001;
    static constexpr int64_t verseState = 30;

    void SetUp() override;
    void TearDown() override;

    ClsPointer<ClsArrangement> LoadArrangement(int64_t id);
    // Pushes a page onto the main view's stack and lets it settle.
    void Show(ClsStackableView& page, bool modal);
    void Back();
    // The middle of a row on screen, and a point just below it (in the
    // section's footer after its last row).
    int32_t RowMiddle(const ClsSectionedTableView& table, int64_t section, int64_t index);
    int32_t Below(const ClsSectionedTableView& table, int64_t section, int64_t index);
    // The section names of the entries, in order.
    static std::vector<std::string> Names(const ClsArrangementSectionList& entries);
    // "lyrics@offset" of the stored pages of the state, by offset, for the
    // entry (0: the state's own pages).
    std::string StoredPages(int64_t idState, int64_t idArrangementSection);
};

/*
 * Builds the rows of the song page from one arrangement and its song. The rows come in fixed
 * sections: the title, writers and key, then the description, the themes, the lyrics, the
 * remaining facts and an empty closing section. LoadArrangementForScreen is what openers call to
 * get the full arrangement that SetArrangement is given.
 */
#include "screens/library/SongInfoView.h"

#include "data/Settings.h"
#include "foundation/TextLiteral.h"
#include "library/Song.h"
#include "toolkit/TableHeaderFooterView.h"
#include "toolkit/TableTextRowView.h"

namespace
{

// Facts shown in sections of their own, or not at all, rather than among the
// other facts.
bool IsOtherFact(const ClsString& name)
{
    // Description must match whole, while any name containing Key, Theme or Writer is left out, so
    // a fact named "Song Key" is skipped as well.
    return !name.EqualsText("Description") && name.FindText("Key", false) < 0 &&
           name.FindText("Theme", false) < 0 && name.FindText("Writer", false) < 0;
}

// The first fact of one of the names with a value; null when none.
const ClsSongFact* FirstFactNamed(const ClsSong& song, std::initializer_list<const char*> names)
{
    // Facts are scanned in list order and facts with an empty value are passed over, so the first
    // non-empty match wins, whichever of the given names it carries.
    for (auto* node = song.facts.head; node; node = node->next)
    {
        const ClsSongFact& fact = *node->value;
        if (fact.value.IsEmpty()) continue;
        for (const char* name : names)
            if (fact.name.EqualsText(name)) return &fact;
    }
    return nullptr;
}

} // namespace

ClsPointer<ClsArrangement> LoadArrangementForScreen(int64_t id)
{
    ClsArrangementSet set;
    set.defaults = true;
    set.user = true;
    ClsPointer<ClsArrangement> found;
    // A failed load would leave whatever the set put into found, so the pointer is emptied to give
    // callers one sign of failure.
    if (!set.LoadById(id, found)) found.Release();
    return found;
}

void ClsSongInfoView::SetArrangement(const ClsPointer<ClsArrangement>& shown)
{
    arrangement = shown;
    SetTitle(Text("Song"));
    BuildRows();
    Init();
}

void ClsSongInfoView::StartSection(const char* header)
{
    NewSection();
    auto view = ClsPointer<ClsTableHeaderFooterView>::FromObject(new ClsTableHeaderFooterView(true, false));
    view->SetText(Text(header));
    SetSectionHeader(view);
}

void ClsSongInfoView::AddTextRow(const ClsString& text, const ClsString& detail)
{
    auto row = ClsPointer<ClsTableTextRowView>::FromObject(new ClsTableTextRowView());
    row->SetText(text);
    if (!detail.IsEmpty()) row->SetDetailText(detail);
    AddRow(row);
}

void ClsSongInfoView::BuildRows()
{
    BeginUpdateAndClear();
    // An empty arrangement, or one without its song, leaves the table with no rows after the
    // clear.
    if (!arrangement.IsEmpty() && !arrangement->song.IsEmpty())
    {
        const ClsSong& song = *arrangement->song;
        StartSection("");
        AddTextRow(song.title, song.subtitle);
        if (!song.composer.IsEmpty()) AddTextRow(ClsString::TextConcat("Writers: ", song.composer), ClsString());
        if (!song.key.IsEmpty()) AddTextRow(ClsString::TextConcat("Key: ", song.key), ClsString());

        // The header uses the fact's own name, which for this lookup is always Description.
        if (const ClsSongFact* description = FirstFactNamed(song, {"Description"}))
        {
            StartSection(description->name.CStr());
            AddTextRow(description->value, ClsString());
        }
        if (const ClsSongFact* themes = FirstFactNamed(song, {"Themes", "Theme"}))
        {
            StartSection("Themes");
            AddTextRow(themes->value, ClsString());
        }

        // A missing setting counts as 0, so the lyrics come without chords unless the setting is
        // stored and non-zero.
        int32_t withChords = 0;
        if (!ClsSettings::Instance().GetInt(Text("showChordsInternal"), withChords)) withChords = 0;
        StartSection("Lyrics");
        ClsString lyrics;
        AddTextRow(arrangement->GetLyricsText(lyrics, withChords != 0), ClsString());

        // Nameless facts show their value as the main text; named ones put the name first and the
        // value as detail.
        StartSection("");
        for (auto* node = song.facts.head; node; node = node->next)
        {
            const ClsSongFact& fact = *node->value;
            if (!IsOtherFact(fact.name)) continue;
            if (fact.name.IsEmpty())
                AddTextRow(fact.value, ClsString());
            else
                AddTextRow(fact.name, fact.value);
        }
        // The empty last section gives the table a closing gap after the facts.
        StartSection("");
    }
    Relayout();
    EndUpdate();
}

/*
 * The shared base of the settings pages: row builders that tag each row, reads and writes to the
 * settings store with failures logged and shown, and slider handling. A slider's value the slider
 * will not let be written yet is kept in unstored, keyed by setting. It is overwritten by later
 * steps, dropped once a claimed write goes out, and written when the page is hidden. A rebuild
 * requested during a drag sets rebuildHeld, and StoreSlider runs it after the release. BeginRows
 * and EndRows bracket every rebuild and keep building set in between.
 */
#include "screens/library/SettingsPageView.h"

#include "data/Settings.h"
#include "foundation/Log.h"
#include "toolkit/MessageView.h"
#include "toolkit/StackView.h"
#include "toolkit/TableHeaderFooterView.h"
#include "toolkit/Theme.h"

namespace
{
constexpr float greySaturation = 0.1f;
constexpr float greyValue = 0.5f;

} // namespace

ClsColour ClsSettingsPageView::AccentColour()
{
    return Theme().accent;
}

// Same hue as the accent, but with saturation 0.1 and value 0.5, so the toggle's unselected marker
// follows the theme while staying muted.
ClsColour ClsSettingsPageView::GreyColour()
{
    ClsColour grey;
    grey.hue = Theme().accent.hue;
    grey.saturation = greySaturation;
    grey.value = greyValue;
    grey.defined = 1;
    grey.ApplyHsv(0);
    return grey;
}

// AnySliderHeld scans every row. While one slider reports adjusting, the rebuild only sets the
// flag that StoreSlider checks after each report.
void ClsSettingsPageView::RequestRebuild()
{
    if (AnySliderHeld())
    {
        rebuildHeld = true;
        return;
    }
    rebuildHeld = false;
    BuildRows();
}

// The base class sees the change first. On hiding, any slider value still waiting is written, so
// leaving mid-interval loses nothing.
bool ClsSettingsPageView::OnShow(bool nowShown)
{
    ClsTableView::OnShow(nowShown);
    if (!nowShown) StoreUnstored();
    return true;
}

void ClsSettingsPageView::StartSection(const char* header)
{
    // A new section is opened only when one already exists, so the first call adds none.
    if (SectionCount() != 0) NewSection();
    if (header != nullptr)
        SetSectionHeader(ClsTableHeaderFooterView::Labelled(true, ClsString::FromText(header)));
}

void ClsSettingsPageView::AddFooter(const char* text)
{
    SetSectionFooter(ClsTableHeaderFooterView::Labelled(false, ClsString::FromText(text)));
}

ClsPointer<ClsTableToggleRowView> ClsSettingsPageView::AddToggle(int32_t tag, const char* label, int32_t width,
                                                                 std::initializer_list<Segment> segments,
                                                                 int64_t selected)
{
    auto row = ClsPointer<ClsTableToggleRowView>::FromObject(new ClsTableToggleRowView());
    row->tag = tag;
    row->SetTitle(ClsString::FromText(label));
    row->SetToggleWidth(width);
    // Segments are numbered from zero in list order. For example, {"Off", "On"} sets index 0 to
    // "Off" and index 1 to "On", each coloured by its accent flag.
    int64_t index = 0;
    for (const Segment& segment : segments)
        row->SetSegment(index++, ClsString::FromText(segment.label), segment.accent ? AccentColour() : GreyColour());
    row->SetSelected(selected);
    AddRow(row);
    return row;
}

ClsPointer<ClsTableSliderRowView> ClsSettingsPageView::AddSlider(int32_t tag, const char* label, double min,
                                                                 double max, double value)
{
    auto row = ClsPointer<ClsTableSliderRowView>::FromObject(new ClsTableSliderRowView());
    row->tag = tag;
    row->SetTitle(ClsString::FromText(label));
    row->Slider().SetRange(min, max);
    row->SetValue(value);
    AddRow(row);
    return row;
}

ClsPointer<ClsTableTextRowView> ClsSettingsPageView::AddLink(int32_t tag, const char* text)
{
    auto row = ClsPointer<ClsTableTextRowView>::FromObject(new ClsTableTextRowView());
    row->tag = tag;
    row->SetText(ClsString::FromText(text));
    // Selectable with the forward accessory. AddText reuses this row and only takes the accessory
    // away.
    row->SetAccessory(ClsTableTextRowView::accessoryForward);
    row->selectable = true;
    AddRow(row);
    return row;
}

ClsPointer<ClsTableTextRowView> ClsSettingsPageView::AddText(int32_t tag, const char* text)
{
    auto row = AddLink(tag, text);
    row->SetAccessory(ClsTableTextRowView::accessoryNone);
    return row;
}

ClsPointer<ClsTableButtonRowView> ClsSettingsPageView::AddButton(int32_t tag, const char* caption,
                                                                 const ClsColour& colour)
{
    auto row = ClsPointer<ClsTableButtonRowView>::FromObject(new ClsTableButtonRowView());
    row->tag = tag;
    row->captionColour = colour;
    row->SetText(ClsString::FromText(caption));
    AddRow(row);
    return row;
}

ClsPointer<ClsTableEditRowView> ClsSettingsPageView::AddValue(int32_t tag, const char* label, const ClsString& value)
{
    auto row = ClsPointer<ClsTableEditRowView>::FromObject(new ClsTableEditRowView());
    row->tag = tag;
    row->SetLabel(ClsString::FromText(label));
    // Read-only: the edit shows the value but SetEditable(false) blocks changes.
    row->Edit().SetText(value);
    row->Edit().SetEditable(false);
    AddRow(row);
    return row;
}

ClsPointer<ClsTableEditRowView> ClsSettingsPageView::AddEdit(int32_t tag, const char* placeholder,
                                                             const ClsString& text, int32_t changeDelayMs)
{
    auto row = ClsPointer<ClsTableEditRowView>::FromObject(new ClsTableEditRowView());
    row->tag = tag;
    row->SetPlaceholder(ClsString::FromText(placeholder));
    row->Edit().SetText(text);
    // The field reports its text only after changeDelayMs without typing, so the owner gets fewer
    // change notices.
    row->Edit().SetChangeDelay(changeDelayMs);
    AddRow(row);
    return row;
}

void ClsSettingsPageView::BeginRows()
{
    // Clearing takes the fields off the screen, and a field delivers what it
    // still holds back for its change delay as it goes: the store has the
    // operator's latest text before the rows are read back from it.
    building = true;
    BeginUpdateAndClear();
}

void ClsSettingsPageView::EndRows()
{
    Relayout();
    EndUpdate();
    building = false;
}

int32_t ClsSettingsPageView::TagAt(int64_t section, int64_t index) const
{
    ClsPointer<ClsTableRowView> row;
    // -1 when no row is at that place, a value no page uses as a tag.
    return GetRow(section, index, row) ? row->tag : -1;
}

bool ClsSettingsPageView::Store(const char* key, ClsVariant value)
{
    ClsSettings& settings = ClsSettings::Instance();
    // On refusal, the store's error text goes both to the log and to a message box, and false is
    // returned.
    if (settings.Set(ClsString::FromText(key), value)) return true;
    ClsLog::Printf("Error: cannot store the setting %s: %s\n", key, settings.error.CStr());
    ClsMessageView::Show("Error", "Failed to save the setting: %s", settings.error.CStr());
    return false;
}

bool ClsSettingsPageView::Forget(const char* key)
{
    ClsSettings& settings = ClsSettings::Instance();
    // Same reporting as Store, used when a setting is removed instead of written.
    if (settings.Remove(ClsString::FromText(key))) return true;
    ClsLog::Printf("Error: cannot remove the setting %s: %s\n", key, settings.error.CStr());
    ClsMessageView::Show("Error", "Failed to save the setting: %s", settings.error.CStr());
    return false;
}

bool ClsSettingsPageView::StoreSlider(ClsTableSliderRowView& row, const char* key)
{
    const double value = row.Slider().Value();
    bool stored = true;
    // A claimed write makes any pending entry for the same key stale. Its key is emptied rather
    // than removed, and StoreUnstored skips empty keys.
    if (row.Slider().ClaimStore())
    {
        for (uint64_t i = 0; i < unstored.count; ++i)
            if (unstored.items[i].key == ClsString::FromText(key)) unstored.items[i].key = ClsString();
        stored = Store(key, ClsVariant::FromReal(value));
    }
    else
    {
        bool found = false;
        // Every entry with this key gets the newest value, so only the last step of a drag is
        // kept.
        for (uint64_t i = 0; i < unstored.count; ++i)
            if (unstored.items[i].key == ClsString::FromText(key))
            {
                unstored.items[i].value = value;
                found = true;
            }
        // When no entry exists and the array cannot grow, the value is written at once rather than
        // lost.
        if (!found && !unstored.Append({ClsString::FromText(key), value})) stored = Store(key, ClsVariant::FromReal(value));
    }
    // Runs a rebuild only once the last held slider is released. The rebuild then reads the values
    // just stored.
    if (rebuildHeld && !AnySliderHeld()) RequestRebuild();
    return stored;
}

bool ClsSettingsPageView::PushPage(const ClsPointer<ClsStackableView>& page)
{
    // Works only when this page's parent is a stack view. Otherwise nothing is pushed and the
    // result is false.
    auto* stack = dynamic_cast<ClsStackView*>(Parent().Object());
    if (stack == nullptr) return false;
    return stack->Push(page, Self().As<ClsStackableView>());
}

void ClsSettingsPageView::StoreUnstored()
{
    for (uint64_t i = 0; i < unstored.count; ++i)
        if (!unstored.items[i].key.IsEmpty())
            Store(unstored.items[i].key.CStr(), ClsVariant::FromReal(unstored.items[i].value));
    // Cleared whether or not each write succeeded. Store has already reported any failure.
    unstored.Clear();
}

bool ClsSettingsPageView::AnySliderHeld() const
{
    // Every row of every section is checked, and the first slider found adjusting ends the scan.
    for (uint64_t section = 0; section < SectionCount(); ++section)
        for (uint64_t index = 0; index < GetRowCount(static_cast<int64_t>(section)); ++index)
        {
            auto slider = RowAt<ClsTableRowView>(static_cast<int64_t>(section), static_cast<int64_t>(index));
            auto* row = dynamic_cast<ClsTableSliderRowView*>(slider.Object());
            if (row != nullptr && row->Slider().IsAdjusting()) return true;
        }
    return false;
}

#pragma once

#include "foundation/Array.h"
#include "foundation/Pointer.h"
#include "foundation/String.h"
#include "foundation/Variant.h"
#include "toolkit/TableButtonRowView.h"
#include "toolkit/TableControlRowView.h"
#include "toolkit/TableEditRowView.h"
#include "toolkit/TableTextRowView.h"
#include "toolkit/TableView.h"

#include <cstdint>
#include <initializer_list>

// What the audio and display pages share: their rows are built from the
// settings store, each change is written back at once, and a change the
// store refuses is reported on screen.
//
// A slider's drag writes its setting at most once per slider store interval
// and always at the release (the player or view hears every step); a value
// not written yet is written when the page leaves the screen. A rebuild
// asked for while a slider is held waits for the release, so that a
// data-changed notice never cuts a drag short.
// Core thread only.
class ClsSettingsPageView : public ClsTableView
{
public:
    // The toggle's two marker colours.
    static ClsColour AccentColour();
    static ClsColour GreyColour();

    struct Segment
    {
        const char* label;
        bool accent;
    };

    // Reads every value back from the settings store.
    virtual void BuildRows() = 0;
    // A data-changed notice, or anything else that asks for fresh rows:
    // rebuilds now, or after the slider being dragged is let go.
    void RequestRebuild();

    bool OnShow(bool nowShown) override;

protected:
    // Before each section but the first; an empty header is a gap, none
    // (null) no header at all.
    void StartSection(const char* header);
    void AddFooter(const char* text);
    ClsPointer<ClsTableToggleRowView> AddToggle(int32_t tag, const char* label, int32_t width,
                                                std::initializer_list<Segment> segments, int64_t selected);
    ClsPointer<ClsTableSliderRowView> AddSlider(int32_t tag, const char* label, double min, double max,
                                                double value);
    ClsPointer<ClsTableTextRowView> AddLink(int32_t tag, const char* text);
    // A selectable row without the disclosure glyph.
    ClsPointer<ClsTableTextRowView> AddText(int32_t tag, const char* text);
    // A centred caption in colour, selectable.
    ClsPointer<ClsTableButtonRowView> AddButton(int32_t tag, const char* caption, const ClsColour& colour);
    // A label and a value that cannot be edited or focused.
    ClsPointer<ClsTableEditRowView> AddValue(int32_t tag, const char* label, const ClsString& value);
    ClsPointer<ClsTableEditRowView> AddEdit(int32_t tag, const char* placeholder, const ClsString& text,
                                            int32_t changeDelayMs);
    // Opens the rebuild: BeginUpdateAndClear.
    void BeginRows();
    // Closes it: Relayout, EndUpdate.
    void EndRows();

    // The row at the place, of kind Row; empty when there is none.
    template <class Row> ClsPointer<Row> RowAt(int64_t section, int64_t index) const
    {
        ClsPointer<ClsTableRowView> found;
        if (!GetRow(section, index, found)) return {};
        return found.As<Row>();
    }
    int32_t TagAt(int64_t section, int64_t index) const;

    // Writes the setting; false, with the operator told, when the store
    // refused it.
    bool Store(const char* key, ClsVariant value);
    // Removes the setting, likewise.
    bool Forget(const char* key);
    // A slider's report: writes key now when the slider allows it, else
    // keeps it for later; then a rebuild held back for the drag runs.
    bool StoreSlider(ClsTableSliderRowView& row, const char* key);
    // Pushes the page onto the stack view that holds this page.
    bool PushPage(const ClsPointer<ClsStackableView>& page);
    bool IsBuilding() const { return building; }

private:
    struct Unstored
    {
        ClsString key;
        double value = 0;
    };
    void StoreUnstored();
    bool AnySliderHeld() const;

    ClsArray<Unstored> unstored;
    bool rebuildHeld = false;
    bool building = false;
};

/*
 * Provides a probe view for toolkit tests. Each handler call it gets is written as a line such as
 * "row click 40,10" into a log that the test owns. Claims, wheel, move and cursor answers come
 * from public fields that the test sets before driving input. Draw fills the view's final size
 * with its red, green and blue. RequestRedraw only counts calls, and the destructor can raise a
 * flag the test points at, so tests can see exactly when the last reference went. MakeProbe wraps
 * a new probe in a ClsPointer and places it with zero in every trailing argument.
 */
#pragma once

#include "graphics/Draw.h"
#include "graphics/ShapeDraw.h"
#include "toolkit/View.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace
{
// A view that can claim drags and presses, fills itself with a colour and
// writes every handler call into a shared log under its name.
class ProbeView : public ClsView
{
public:
    // The log is not owned and may be null; with a null log, Record writes nothing.
    ProbeView(std::string newName, std::vector<std::string>* newLog) : name(std::move(newName)), log(newLog)
    {
    }
    ~ProbeView() override
    {
        // The flag must outlive the view, since it is written only at destruction.
        if (deleted != nullptr) *deleted = true;
    }

    bool ClaimDrag(int32_t, int32_t) override { return claimsDrag; }
    bool ClaimPress(int32_t, int32_t) override { return claimsPress; }
    // The click is logged before onClick runs, so a line the handler records lands after it:
    // "button click 10,10", then "button removed 0,0".
    bool OnClick(int32_t px, int32_t py) override
    {
        Record("click", px, py);
        if (onClick) onClick(*this);
        return true;
    }
    bool OnDrag(int32_t px, int32_t py, int32_t dx, int32_t dy) override
    {
        Record("drag", px, py, " by " + std::to_string(dx) + "," + std::to_string(dy));
        return true;
    }
    bool OnDragEnd(int32_t px, int32_t py, float vx, float vy) override
    {
        // Only whether the release velocity is zero reaches the log, so expected logs need no
        // float values.
        Record("drag end", px, py, vx == 0 && vy == 0 ? "" : " moving");
        return true;
    }
    void OnPointerEnter(int32_t px, int32_t py) override
    {
        if (logsHover) Record("enter", px, py);
    }
    void OnPointerLeave(int32_t px, int32_t py) override
    {
        if (logsHover) Record("leave", px, py);
    }
    bool OnPointerMove(int32_t px, int32_t py) override
    {
        // The move is logged only with logsHover set, but the answer is takesMoves either way.
        if (logsHover) Record("move", px, py);
        return takesMoves;
    }
    bool OnWheel(int32_t delta) override
    {
        // The delta goes where x would, with y as 0, giving lines such as "list wheel 3,0".
        Record("wheel", delta, 0);
        return takesWheel;
    }
    bool GetCursor(int32_t, int32_t, int32_t* kind) override
    {
        *kind = cursor;
        return false;
    }
    bool Draw(ClsViewDraw* node) override
    {
        ClsColour fill;
        fill.FromRgb(red, green, blue);
        // The rectangle spans the final width and height, so a view in the middle of a resize
        // draws its target size.
        node->AddDraw(new ClsRectDraw(ClsAnimatedValue(0), 0, ClsAnimatedValue(FinalWidth()), FinalHeight(),
                                      fill, ClsAnimatedValue(255)));
        return true;
    }
    void RequestRedraw(bool) override
    {
        ++redrawRequests;
    }

    void Record(const char* what, int32_t px, int32_t py, const std::string& extra = "")
    {
        // The extra text is appended with no separator, so callers start it with a space, as " by
        // 0,30" does.
        if (log != nullptr)
            log->push_back(name + " " + what + " " + std::to_string(px) + "," + std::to_string(py) + extra);
    }

    std::string name;
    std::vector<std::string>* log;
    bool claimsDrag = false;
    bool claimsPress = false;
    bool takesWheel = false;
    bool logsHover = false;
    bool takesMoves = false;
    int32_t cursor = ClsView::cursorArrow;
    int32_t red = 200;
    int32_t green = 60;
    int32_t blue = 40;
    int32_t redrawRequests = 0;
    std::function<void(ProbeView&)> onClick;
    // Set when the view is deleted, for tests of how long a view lives.
    bool* deleted = nullptr;
};

inline ClsPointer<ProbeView> MakeProbe(const char* name, std::vector<std::string>* log, int32_t x, int32_t y,
                                       int32_t width, int32_t height)
{
    // The const char* name becomes the std::string the constructor takes.
    auto view = ClsPointer<ProbeView>::FromObject(new ProbeView(name, log));
    view->SetPosition(x, y, 0, 0, 0);
    view->SetSize(width, height, 0, 0, 0);
    return view;
}
} // namespace

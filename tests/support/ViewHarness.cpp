/*
 * A harness that drives a view tree through the application's core loop, as real input would. Each
 * input is heap-allocated and posted to the harness itself, and the queue is drained at once.
 * OnMessage dispatches the input to the root view and leaves lastResult for the posting call to
 * return. Keyboard input reaches the keyboard manager the same way. Build, Render and Dump turn
 * the tree into draw items, pixels or an indented listing.
 */
#include "support/ViewHarness.h"

#include "toolkit/DialogView.h"
#include "toolkit/KeyboardManager.h"
#include "graphics/ShapeDraw.h"
#include "toolkit/Theme.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
void ResetPointerState()
{
    ViewPointerState() = ClsViewPointerState();
}

void DumpNode(const ClsDraw& item, int32_t depth, std::ostringstream& out)
{
    // Two spaces per level. Only view nodes recurse; rects and other items are leaves.
    out << std::string(static_cast<size_t>(depth) * 2, ' ');
    const auto* node = dynamic_cast<const ClsViewDraw*>(&item);
    if (node == nullptr)
    {
        const auto* rect = dynamic_cast<const ClsRectDraw*>(&item);
        if (rect != nullptr)
            out << "rect " << RoundedValue(rect->left) << ',' << rect->top << ' ' << RoundedValue(rect->right)
                << ',' << rect->bottom << " opacity " << RoundedValue(rect->opacity) << '\n';
        else
            out << "item\n";
        return;
    }
    out << "view " << RoundedValue(node->x) << ',' << RoundedValue(node->y) << ' '
        << RoundedValue(node->width) << 'x' << RoundedValue(node->height) << " alpha " << node->alpha.value
        << '\n';
    for (const auto* entry = node->draws.head; entry; entry = entry->next)
        DumpNode(*entry->value, depth + 1, out);
}
} // namespace

void ClsHarnessRootView::RequestRedraw(bool)
{
    ++rebuildRequests;
}

ViewHarness::ViewHarness(int32_t width, int32_t height, int32_t scale)
{
    // Global state an earlier test may have left (pointer state, waiting dialogs, the keyboard
    // manager) is reset before the root is made.
    SetUpTheme();
    ResetPointerState();
    ClsDialogView::DropWaiting();
    ClsKeyboardManager::Delete();
    root = ClsPointer<ClsHarnessRootView>::FromObject(new ClsHarnessRootView());
    root->pixelScale = scale;
    root->SetShown(true);
    EXPECT_TRUE(Layout(width, height));
}

ViewHarness::~ViewHarness()
{
    // Draining first lets OnMessage free the inputs still queued before the root is detached and
    // the globals are reset.
    RunUntilIdle();
    Detach();
    ResetPointerState();
    ClsDialogView::DropWaiting();
    ClsKeyboardManager::Delete();
}

bool ViewHarness::Layout(int32_t width, int32_t height)
{
    return Post(layoutMessage, {width, height});
}

bool ViewHarness::PointerDown(int32_t x, int32_t y)
{
    return Post(pointerDownMessage, {x, y});
}

bool ViewHarness::PointerMove(int32_t x, int32_t y)
{
    return Post(pointerMoveMessage, {x, y});
}

bool ViewHarness::PointerUp(int32_t x, int32_t y, float vx, float vy)
{
    return Post(pointerUpMessage, {x, y, vx, vy});
}

bool ViewHarness::Wheel(int32_t x, int32_t y, int32_t delta)
{
    return Post(wheelMessage, {x, y, 0, 0, delta});
}

bool ViewHarness::Click(int32_t x, int32_t y)
{
    // Both events are sent whatever the first returned. The click counts as handled if either was.
    const bool down = PointerDown(x, y);
    const bool up = PointerUp(x, y);
    return down || up;
}

int32_t ViewHarness::Cursor(int32_t x, int32_t y)
{
    PointerInput input{x, y};
    auto* posted = new PointerInput(input);
    EXPECT_TRUE(application.CoreLoop().Post(this, cursorMessage, reinterpret_cast<uint64_t>(posted)));
    RunUntilIdle();
    return cursorKind;
}

bool ViewHarness::Post(int32_t message, const PointerInput& input)
{
    // On success the queue holds the input until OnMessage frees it; if the post is refused, it is
    // freed here.
    auto* posted = new PointerInput(input);
    if (!application.CoreLoop().Post(this, message, reinterpret_cast<uint64_t>(posted)))
    {
        delete posted;
        ADD_FAILURE() << "the core loop refused a post";
        return false;
    }
    RunUntilIdle();
    // OnMessage sets this during the drain, so it answers for this post.
    return lastResult;
}

bool ViewHarness::OnMessage(int32_t message, uint64_t param)
{
    // OnMessage takes ownership of every message's input, so each posted PointerInput is freed
    // once handled. For a layout, x and y carry the width and height.
    const std::unique_ptr<PointerInput> input(reinterpret_cast<PointerInput*>(param));
    ClsView& view = *root;
    switch (message)
    {
    case layoutMessage:
        view.SetSize(input->x, input->y, 0, 0, 0);
        lastResult = true;
        break;
    case pointerDownMessage:
        lastResult = view.DispatchPointerDown(input->x, input->y);
        break;
    case pointerMoveMessage:
        lastResult = view.DispatchPointerMove(input->x, input->y);
        break;
    case pointerUpMessage:
        lastResult = view.DispatchPointerUp(input->x, input->y, input->vx, input->vy);
        break;
    case wheelMessage:
        lastResult = view.DispatchWheel(input->x, input->y, input->value);
        break;
    case cursorMessage:
        // Arrow is what stays when the view tree sets no cursor.
        cursorKind = ClsView::cursorArrow;
        lastResult = view.DispatchGetCursor(input->x, input->y, &cursorKind);
        break;
    }
    return lastResult;
}

void ViewHarness::Key(int32_t code, bool shift, bool ctrl)
{
    EXPECT_TRUE(ClsKeyboardManager::Get()->PostKey(code, shift, ctrl));
    RunUntilIdle();
}

void ViewHarness::Type(const char* text)
{
    for (const char* start = text; *start;)
    {
        const char* end = start + 1;
        // The loop steps past UTF-8 continuation bytes (10xxxxxx), so each message carries one
        // whole code point; a two-byte character makes one post.
        while ((static_cast<unsigned char>(*end) & 0xc0) == 0x80)
            ++end;
        PostToKeyboard(
            ClsKeyboardManager::textMessage,
            reinterpret_cast<uint64_t>(new ClsString(ClsString::FromText(std::string(start, end).c_str()))));
        start = end;
    }
}

void ViewHarness::Command(int32_t command, const char* clipboard)
{
    uint64_t data = 0;
    // Only paste carries text; every other command posts 0.
    if (command == ClsKeyboardManager::commandPaste)
        data = reinterpret_cast<uint64_t>(new ClsString(ClsString::FromText(clipboard)));
    PostToKeyboard(command, data);
}

std::string ViewHarness::CutOrCopy(int32_t command)
{
    ClsString clipboard;
    // The local's address stays valid because PostToKeyboard drains the loop before returning, so
    // the command is handled while clipboard still lives.
    PostToKeyboard(command, reinterpret_cast<uint64_t>(&clipboard));
    return clipboard.CStr();
}

void ViewHarness::PostToKeyboard(int32_t message, uint64_t data)
{
    EXPECT_TRUE(application.CoreLoop().Post(ClsKeyboardManager::Get(), message, data));
    RunUntilIdle();
}

void ViewHarness::RunUntilIdle()
{
    // Messages posted during a dispatch are run too, until the queue is empty.
    while (application.CoreLoop().QueuedCount() != 0)
        application.CoreLoop().DispatchOne();
}

std::unique_ptr<ClsViewDraw> ViewHarness::Build()
{
    ClsView& view = *root;
    // Animations are advanced before the tree is captured, so the draws show their current values.
    view.UpdateAnimations();
    auto node = std::make_unique<ClsViewDraw>(view.alpha, view.x, view.y, view.width, view.height);
    ClsView::BuildDraws(view, node.get());
    return node;
}

const ClsSurface& ViewHarness::Render()
{
    ClsView& view = *root;
    // The surface is recreated at the view's final size and cleared to opaque black on each call.
    // dirty and nextFrameMs are discarded.
    EXPECT_TRUE(surface.Create(view.FinalWidth(), view.FinalHeight(), root->pixelScale));
    surface.FillRect(0, 0, view.FinalWidth(), view.FinalHeight(), 0, 0, 0, 255);
    const std::unique_ptr<ClsViewDraw> list = Build();
    ClsRect dirty;
    int32_t nextFrameMs = 0;
    list->Render(surface, 255, surface.Bounds(), dirty, nextFrameMs);
    return surface;
}

std::string ViewHarness::Dump(const ClsViewDraw& node)
{
    std::ostringstream out;
    DumpNode(node, 0, out);
    return out.str();
}

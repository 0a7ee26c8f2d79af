// The manager's target list is touched on the core thread only (registration
// and dispatch). Other threads only reach the manager through Get and post or
// send it messages, so the one lock here guards the making and deleting of the
// process-wide instance, nothing else.
#include "toolkit/KeyboardManager.h"

#include "toolkit/Application.h"

#include <mutex>
#include <vector>

namespace
{
std::mutex instanceMutex;
ClsKeyboardManager* instance = nullptr;
} // namespace

bool ClsKeyboardTarget::OnText(ClsString*)
{
    return false;
}

bool ClsKeyboardTarget::OnKey(int32_t, bool, bool)
{
    return false;
}

bool ClsKeyboardTarget::OnCommand(int32_t, ClsString*)
{
    return false;
}

ClsKeyboardManager* ClsKeyboardManager::Get()
{
    std::lock_guard lock(instanceMutex);
    if (instance == nullptr) instance = new ClsKeyboardManager();
    return instance;
}

void ClsKeyboardManager::Delete()
{
    std::lock_guard lock(instanceMutex);
    delete instance;
    instance = nullptr;
}

ClsKeyboardManager::~ClsKeyboardManager()
{
    Detach();
}

bool ClsKeyboardManager::PostKey(int32_t code, bool shift, bool ctrl)
{
    ClsApplication* application = ClsApplication::Current();
    if (application == nullptr) return false;
    Key* key = new Key{code, shift, ctrl};
    if (application->CoreLoop().Post(this, keyMessage, reinterpret_cast<uint64_t>(key))) return true;
    delete key;
    return false;
}

bool ClsKeyboardManager::AddTarget(ClsKeyboardTarget* target, bool)
{
    if (IsRegistered(target)) return false;
    targets.Append(target);
    return true;
}

bool ClsKeyboardManager::RemoveTarget(ClsKeyboardTarget* target, bool)
{
    return targets.Remove(target);
}

bool ClsKeyboardManager::IsRegistered(const ClsKeyboardTarget* target) const
{
    for (const auto* node = targets.head; node; node = node->next)
        if (node->value == target) return true;
    return false;
}

bool ClsKeyboardManager::OnMessage(int32_t message, uint64_t param)
{
    if (message < commandCut || message > keyMessage) return false;
    const bool taken = Offer(message, param);
    if (message == textMessage || message == commandPaste) delete reinterpret_cast<ClsString*>(param);
    if (message == keyMessage) delete reinterpret_cast<Key*>(param);
    return taken;
}

bool ClsKeyboardManager::Offer(int32_t message, uint64_t param)
{
    // A handler may register or unregister targets, itself included, or free
    // one it unregistered: the walk runs over a copy and skips a target that
    // is no longer registered when its turn comes.
    std::vector<ClsKeyboardTarget*> newestFirst;
    newestFirst.reserve(static_cast<size_t>(targets.count));
    for (const auto* node = targets.tail; node; node = node->prev)
        newestFirst.push_back(node->value);
    for (ClsKeyboardTarget* target : newestFirst)
    {
        if (!IsRegistered(target)) continue;
        bool taken = false;
        if (message == textMessage)
            taken = target->OnText(reinterpret_cast<ClsString*>(param));
        else if (message == keyMessage)
        {
            const Key* key = reinterpret_cast<const Key*>(param);
            taken = target->OnKey(key->code, key->shift, key->ctrl);
        }
        else
            taken = target->OnCommand(message, reinterpret_cast<ClsString*>(param));
        if (taken) return true;
    }
    return false;
}

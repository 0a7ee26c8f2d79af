/*
 * Takes the sleep and idle inhibition from the login manager over the system bus and holds it as a
 * file descriptor. Set opens a bus only for the call and closes it again, so the duplicated
 * descriptor alone keeps the lock; Clear releases the lock by closing it.
 */
#include "platform/PowerRequest.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

namespace
{
// The login manager holds the inhibition for as long as this descriptor is
// open, and drops it by itself should the process die.
class ClsLoginInhibitor final : public ClsPowerRequest
{
public:
    ~ClsLoginInhibitor() override { Clear(); }

    bool Set(std::string& error) override
    {
        // While a lock is held, Set does nothing, so repeated calls keep a single descriptor.
        if (fd >= 0) return true;
        sd_bus* bus = nullptr;
        int result = sd_bus_open_system(&bus);
        if (result < 0)
        {
            error = "no system bus";
            return false;
        }
        sd_bus_error callError = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        result = sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                                    "org.freedesktop.login1.Manager", "Inhibit", &callError, &reply, "ssss",
                                    "sleep:idle", "Lumivox", "App is busy.", "block");
        int received = -1;
        if (result >= 0) result = sd_bus_message_read(reply, "h", &received);
        // The reply owns the descriptor it carries.
        if (result >= 0) fd = fcntl(received, F_DUPFD_CLOEXEC, 3);
        if (result < 0 || fd < 0)
            error = callError.message ? callError.message : "the login manager refused the inhibitor";
        sd_bus_error_free(&callError);
        sd_bus_message_unref(reply);
        sd_bus_flush_close_unref(bus);
        return fd >= 0;
    }

    void Clear() override
    {
        if (fd < 0) return;
        close(fd);
        fd = -1;
    }

private:
    int fd = -1;
};
} // namespace

std::unique_ptr<ClsPowerRequest> ClsPowerRequest::CreateSystem()
{
    return std::make_unique<ClsLoginInhibitor>();
}

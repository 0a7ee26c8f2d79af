/*
 * Read builds one Hooks record from the environment on the first call of any accessor, and the
 * accessors then only read it. A variable that is unset, empty or does not parse leaves the
 * header's default in place.
 */
#include "net/NetHooks.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace
{

struct Hooks
{
    uint32_t stepTimeoutMs = kNetStepTimeoutMs;
    std::map<uint16_t, uint16_t> ports;
    std::string restHost = kRestHost;
};

// Moves text past the number only on success. No digits, zero or a value above limit is refused,
// so "8443," gives 8443 and leaves text at the comma.
bool ReadNumber(const char*& text, uint32_t limit, uint32_t& value)
{
    char* end = nullptr;
    const unsigned long number = std::strtoul(text, &end, 10);
    if (end == text || number == 0 || number > limit) return false;
    value = static_cast<uint32_t>(number);
    text = end;
    return true;
}

// "from:to" pairs separated by ","; reading stops at the first pair that
// does not read.
void ReadPortMap(const char* text, std::map<uint16_t, uint16_t>& ports)
{
    while (text && *text)
    {
        uint32_t from = 0;
        uint32_t to = 0;
        // Pairs read before a bad one stay mapped, and a repeated source port keeps its last
        // target.
        if (!ReadNumber(text, 65535, from) || *text++ != ':' || !ReadNumber(text, 65535, to)) return;
        ports[static_cast<uint16_t>(from)] = static_cast<uint16_t>(to);
        if (*text == ',') ++text;
    }
}

const Hooks& Read()
{
    static const Hooks hooks = []
    {
        Hooks read;
        const char* timeout = std::getenv("LUMIVOX_TEST_STEP_TIMEOUT_MS");
        uint32_t value = 0;
        // Zero and values above the default are refused, so this hook can only shorten the
        // deadline.
        if (timeout && ReadNumber(timeout, kNetStepTimeoutMs, value)) read.stepTimeoutMs = value;
        ReadPortMap(std::getenv("LUMIVOX_TEST_PORT_MAP"), read.ports);
        const char* restHost = std::getenv("LUMIVOX_TEST_REST_HOST");
        if (restHost && *restHost) read.restHost = restHost;
        return read;
    }();
    return hooks;
}

} // namespace

uint32_t NetStepTimeoutMs()
{
    return Read().stepTimeoutMs;
}

uint16_t MapTestPort(uint16_t port)
{
    const auto found = Read().ports.find(port);
    return found == Read().ports.end() ? port : found->second;
}

const char* RestServerHost()
{
    return Read().restHost.c_str();
}

#pragma once
#include <memory>
#include <string>

// Keeps the machine from sleeping while set. Set and Clear may be called any
// number of times: at most one request is held.
class ClsPowerRequest
{
public:
    virtual ~ClsPowerRequest() = default;
    // False, with the reason in error, when no request could be taken.
    [[nodiscard]] virtual bool Set(std::string& error) = 0;
    virtual void Clear() = 0;

    // The request through the login manager on the system bus, blocking
    // sleep and idle with the reason "App is busy.".
    static std::unique_ptr<ClsPowerRequest> CreateSystem();
};

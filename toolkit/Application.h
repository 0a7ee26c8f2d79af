#pragma once
#include "foundation/MessageLoop.h"
#include "foundation/Timer.h"

#include <cstdint>

// The application object's base: it owns the core thread (a message loop)
// and the application timer, and turns the core loop's messages addressed to
// it into virtual operations. There is one per process, built by the program
// entry on its own stack; every handler runs on the core thread.
class ClsApplication : public ClsMessageTarget
{
public:
    // The messages of the core loop addressed to the application object.
    static constexpr int32_t tickMessage = 0;  // the application timer
    static constexpr int32_t startMessage = 1; // sent once by the program entry
    static constexpr int32_t stopMessage = 4;  // sent once on the way out
    // The application timer's interval without the socket wake-up, and with it.
    static constexpr int32_t timerIntervalMs = 500;
    static constexpr int32_t backstopIntervalMs = 2000;

    ClsApplication();
    ~ClsApplication() override;

    // The process-wide application object; null while none exists.
    static ClsApplication* Current();

    // Starts the core thread and returns once it runs.
    void StartCore();
    // Sends a message to this object on the core loop and waits until it was
    // handled; false when the core thread does not run.
    [[nodiscard]] bool SendToCore(int32_t message);
    // Stops the application timer and the core thread, in that order.
    void StopCore();

    ClsMessageLoop& CoreLoop() { return coreLoop; }

    // Asked on the core thread when the operator closes a window.
    virtual bool CanClose() { return true; }

    bool OnMessage(int32_t message, uint64_t param) override;

protected:
    // Seeds the C random generator and starts the socket wake-up and the
    // application timer.
    virtual bool OnStart();
    // Stops the application timer and closes the database.
    virtual bool OnStop();

private:
    ClsMessageLoop coreLoop;
    ClsTimer timer;
};

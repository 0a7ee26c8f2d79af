#pragma once
#include <string>

// Asks the scheduler to run the calling thread first-in first-out above every
// normal thread. False (with the reason in error) when the system refuses,
// as it does without the rights to; the thread then keeps its priority.
[[nodiscard]] bool RequestRealtimePriority(std::string& error);

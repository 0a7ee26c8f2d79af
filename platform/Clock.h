#pragma once
#include <ctime>

// The current time in whole seconds broken down as local time or UTC. Safe to
// call from several threads at once.
std::tm LocalTimeNow();
std::tm UtcTimeNow();

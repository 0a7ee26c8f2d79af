#pragma once
#include <cstdint>

// The hooks every network test process sets before main: a short step
// deadline, and a port map that sends connections meant for 443 and 80 to
// the local servers' ports, chosen free when the process starts; the REST
// server's host is localhost. Names are answered without the system's
// resolver: localhost is the loopback, any other name is unknown.
uint16_t TestHttpsPort();
uint16_t TestHttpPort();

#pragma once
#include <cstdint>

// The hooks every network test process sets before main: a short step
// deadline, and a port map that sends connections meant for 443 and 80 to
// the local servers' ports; the REST server's host is localhost. Names are
// answered without the system's resolver: localhost is the loopback, any
// other name is unknown.
//
// The process holds its ports of 127.0.0.1 from start to end, bound and
// never listening, so no other process takes them in between; a test
// server started on one (--port) joins that bind and serves there until it
// stops.
uint16_t TestHttpsPort();
uint16_t TestHttpPort();
// A port where nothing ever listens: every connect to it is refused.
uint16_t RefusingPort();

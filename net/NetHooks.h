#pragma once
#include <cstdint>

// Test hooks, read from the environment once, at first use; without their
// variables they change nothing.
//   LUMIVOX_TEST_PORT_MAP="443:8443,80:8080": connects meant for a fixed
//     port go to another one (the host, Host header and TLS name stay).
//   LUMIVOX_TEST_REST_HOST=localhost: the REST server's host in place of
//     the program's own.
//   LUMIVOX_TEST_STEP_TIMEOUT_MS=1500: the deadline of every network step
//     in place of 60,000 ms.

constexpr uint32_t kNetStepTimeoutMs = 60000;
constexpr const char* kRestHost = "api.lumivox.net";

uint32_t NetStepTimeoutMs();
uint16_t MapTestPort(uint16_t port);
const char* RestServerHost();

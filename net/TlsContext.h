#pragma once
#include <cstdint>

struct ssl_ctx_st;

// The one client TLS context, shared by every TLS socket and made when the
// first of them needs it: peer verification against the system's trust
// store (SSL_CERT_FILE and SSL_CERT_DIR bring another), TLS 1.2 at least.
// It is freed when the last user lets it go, so the next one reads the
// trust store afresh. Core thread only.
ssl_ctx_st* AcquireTlsContext();
void ReleaseTlsContext();

// Logs a failed OpenSSL call in the program's form with the oldest queued
// error, and turns it into a result: the error's reason negated, or
// noCodeResult when the queue was empty. The queue is left empty.
int32_t TlsFailure(const char* call, int32_t noCodeResult);
// Logs a failed system call behind a TLS call (errno 0: none); returns the
// negated errno, or noCodeResult without one.
int32_t TlsSystemFailure(const char* call, int32_t noCodeResult);

#include "net/TlsContext.h"

#include "foundation/Log.h"

#include <cerrno>
#include <openssl/err.h>
#include <openssl/ssl.h>

namespace
{

ssl_ctx_st* context = nullptr;
int32_t users = 0;

// Reasons of 1 and 2 would read as "pending" and "deadline".
int32_t Negated(int32_t code)
{
    return code <= 2 ? -3 : -code;
}

} // namespace

ssl_ctx_st* AcquireTlsContext()
{
    if (context == nullptr)
    {
        OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
        ERR_clear_error();
        SSL_CTX* made = SSL_CTX_new(TLS_client_method());
        if (made == nullptr) return nullptr;
        SSL_CTX_set_verify(made, SSL_VERIFY_PEER, nullptr);
        if (SSL_CTX_set_default_verify_paths(made) != 1 ||
            SSL_CTX_set_min_proto_version(made, TLS1_2_VERSION) != 1)
        {
            SSL_CTX_free(made);
            return nullptr;
        }
        // One read takes every record the socket holds instead of two
        // system calls per record; a read still wants the socket only when
        // no whole record is buffered, so the sockets' waits hold.
        SSL_CTX_set_read_ahead(made, 1);
        SSL_CTX_set_default_read_buffer_len(made, 128 * 1024);
        context = made;
    }
    ++users;
    return context;
}

void ReleaseTlsContext()
{
    if (users == 0 || --users > 0) return;
    SSL_CTX_free(context);
    context = nullptr;
}

int32_t TlsFailure(const char* call, int32_t noCodeResult)
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
    {
        ClsLog::Printf("%s() failed\n", call);
        return noCodeResult;
    }
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    ClsLog::Printf("%s() failed; SSL error = %lu:%s\n", call, code, text);
    return Negated(ERR_GET_REASON(code));
}

int32_t TlsSystemFailure(const char* call, int32_t noCodeResult)
{
    const int code = errno;
    ERR_clear_error();
    if (code == 0)
    {
        ClsLog::Printf("%s() failed\n", call);
        return noCodeResult;
    }
    ClsLog::Printf("%s() failed; error = %d\n", call, code);
    return Negated(code);
}

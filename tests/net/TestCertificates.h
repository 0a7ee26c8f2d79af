#pragma once
#include <string>

// The certificates of the network tests, made once per test process in a
// folder of its own with the openssl command, and removed at exit; or, when
// LUMIVOX_TEST_CERTS names a folder the test script made them in, those. Names:
// "ca" and "other" (the CAs), "server", "other-ca", "wrong-name", "expired",
// "common-name-only", "self-signed".
class ClsTestCertificates
{
public:
    static const ClsTestCertificates& Get();

    std::string Pem(const char* name) const { return folder + "/" + name + ".pem"; }
    std::string Key(const char* name) const { return folder + "/" + name + ".key"; }
    // Makes the test CA the only one TLS connections trust from the next
    // TLS context on.
    void TrustTestCa() const;

    bool ok = false;
    std::string folder;
};

// The folder of the network tests' scripts.
std::string NetTestSupportFolder();

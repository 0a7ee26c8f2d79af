/*
 * Gives each test process its certificate folder, made on the first Get as a function-local
 * static. It either takes the folder named by LUMIVOX_TEST_CERTS or creates a fresh temporary one
 * filled by make-certs.sh. Only a folder it made itself is removed at exit. ok tells callers
 * whether the certificates are there.
 */
#include "TestCertificates.h"

#include <cstdlib>
#include <filesystem>

namespace
{

class ClsCertificateFolder : public ClsTestCertificates
{
public:
    ClsCertificateFolder()
    {
        // The test script makes one set for its whole run, which every test
        // process shares, instead of fifteen openssl calls in each.
        const char* shared = getenv("LUMIVOX_TEST_CERTS");
        if (shared != nullptr && *shared != '\0')
        {
            folder = shared;
            kept = true;
            // Only ca.pem is checked; the other files are assumed to be present beside it.
            ok = std::filesystem::exists(Pem("ca"));
            return;
        }
        char name[] = "/tmp/lumivox-certs-XXXXXX";
        // When mkdtemp fails, folder stays empty and ok false, so the destructor removes nothing.
        if (mkdtemp(name) == nullptr) return;
        folder = name;
        const std::string command = NetTestSupportFolder() + "/make-certs.sh " + folder;
        ok = std::system(command.c_str()) == 0;
    }
    ~ClsCertificateFolder()
    {
        std::error_code ignored;
        if (!folder.empty() && !kept) std::filesystem::remove_all(folder, ignored);
    }

private:
    bool kept = false;
};

} // namespace

const ClsTestCertificates& ClsTestCertificates::Get()
{
    // Built once, on first use, and destroyed at program exit, when its own folder is removed.
    static const ClsCertificateFolder certificates;
    return certificates;
}

void ClsTestCertificates::TrustTestCa() const
{
    // The 1 overwrites any value already set.
    setenv("SSL_CERT_FILE", Pem("ca").c_str(), 1);
    setenv("SSL_CERT_DIR", folder.c_str(), 1);
}

std::string NetTestSupportFolder()
{
    return LUMIVOX_NET_TEST_SUPPORT;
}

#pragma once

#include "foundation/String.h"
#include "net/SocketHttp.h"

#include <cstdint>
#include <functional>

// Sends one local file to the REST server as a zip archive: the file is
// packed next to itself under its name with ".zip" appended, the archive's
// bytes go as the body of POST "/emailFile" (with the archive's name, the
// subject and the content type in the query), and the archive is deleted
// once the answer came or the upload failed. Non-blocking: the socket poll
// carries it on the core thread, every step within the network deadline.
// The file itself is never changed. Core thread only.
// Packs folder + fileName into its upload archive beside it, on any thread;
// false when it cannot (nothing is then left behind).
[[nodiscard]] bool PackForUpload(const ClsString& folder, const ClsString& fileName);

class ClsFileUpload final : public ClsSocketHttpTarget
{
public:
    // ok; the error text when not ok, never empty.
    using Done = std::function<void(bool ok, const ClsString& error)>;

    static constexpr const char* subject = "Application Diagnostics 3.5.6 (366)";

    ClsFileUpload();
    ~ClsFileUpload();
    ClsFileUpload(const ClsFileUpload&) = delete;
    ClsFileUpload& operator=(const ClsFileUpload&) = delete;

    // folder ends with "/"; description names the file in error texts.
    // done is called exactly once, possibly inside this call; false when an
    // upload is already running (done is then not called).
    bool Start(const ClsString& folder, const ClsString& fileName, const ClsString& description, Done done);
    // As Start, for a file whose archive a worker thread packed already
    // (PackForUpload): nothing long runs on the caller's thread.
    bool StartPacked(const ClsString& folder, const ClsString& fileName, const ClsString& description, Done done);
    bool IsRunning() const { return running; }

    void OnConnected(int64_t tag, int32_t result) override;
    void OnResponseReceived(int64_t tag, bool ok, const ClsHttpResponse* response, uint8_t* body,
                            uint64_t bodyLength, bool* keep) override;
    void OnClosed(int64_t tag, int32_t reason) override;

private:
    // Reads the archive whole into a malloc'ed block; false with the error set.
    bool ReadArchive(uint8_t*& bytes, uint64_t& length);
    void Finish(bool ok, const ClsString& error);
    void Fail(const char* error);
    // The lead followed by the description.
    void FailDescribed(const char* lead);

    ClsSocketHttp connection;
    ClsString archivePath;
    ClsString archiveName;
    ClsString description;
    Done done;
    bool running = false;
};

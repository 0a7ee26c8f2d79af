/*
 * Packs one local file into a zip beside it and posts the archive's bytes to the REST host, driven
 * by socket notifications. Start packs on the caller's thread, then hands over to StartPacked,
 * which opens and connects the connection. OnConnected reads the archive into a malloc'ed block
 * and sends the POST. The response, a close, or any failed step ends in Finish, which clears
 * running, closes the connection, deletes the archive and calls done once. The running flag is the
 * shared guard: any notification that comes after Finish is ignored.
 */
#include "net/FileUpload.h"

#include "accounts/Session.h"
#include "foundation/File.h"
#include "foundation/Log.h"
#include "foundation/TextLiteral.h"
#include "foundation/Zip.h"
#include "net/DataManager.h"
#include "platform/FileSystem.h"

#include <cstdlib>
#include <utility>

ClsFileUpload::ClsFileUpload()
{
    // Routes this connection's notifications to this object; the tag is never read by the
    // handlers.
    connection.SetTarget(this, 0);
}

ClsFileUpload::~ClsFileUpload()
{
    // Detached first, so closing the member connection during destruction cannot call back into
    // this object. The archive is still on disk only while running, because Finish deletes it
    // otherwise.
    connection.SetTarget(nullptr, 0);
    if (running && !PathRemoveFile(archivePath.CStr()))
        ClsLog::Printf("File upload: the archive %s could not be removed\n", archivePath.CStr());
}

bool PackForUpload(const ClsString& folder, const ClsString& fileName)
{
    // folder must end with "/": "logs/" and "app.txt" give "logs/app.txt.zip", the same name
    // StartPacked rebuilds.
    ClsString filePath = folder;
    filePath.Append(fileName);
    ClsString archivePath = filePath;
    archivePath.Append(Text(".zip"));
    return CompressFileToZip(filePath, archivePath);
}

bool ClsFileUpload::Start(const ClsString& folder, const ClsString& fileName, const ClsString& newDescription,
                          Done newDone)
{
    // done is not called here; the upload already running keeps its own done.
    if (running) return false;
    if (!PackForUpload(folder, fileName))
    {
        // Nothing was written: nothing to delete.
        newDone(false, Text("Could not compress application diagnostics file"));
        // The call was accepted and done has already answered, so this is true, not false.
        return true;
    }
    return StartPacked(folder, fileName, newDescription, std::move(newDone));
}

bool ClsFileUpload::StartPacked(const ClsString& folder, const ClsString& fileName,
                                const ClsString& newDescription, Done newDone)
{
    if (running) return false;
    // Set before Open and Connect so that a failure inside them reaches Finish with done already
    // stored and is answered exactly once.
    running = true;
    done = std::move(newDone);
    description = newDescription;
    archiveName = fileName;
    archiveName.Append(Text(".zip"));
    archivePath = folder;
    archivePath.Append(archiveName);
    if (!connection.Open(true, true))
    {
        Fail("Could not open connection to Lumivox server");
        return true;
    }
    if (!connection.Connect(ClsDataManager::RestHost(), true)) Fail("Could not connect to Lumivox server");
    return true;
}

void ClsFileUpload::OnConnected(int64_t, int32_t result)
{
    // Finish has already answered, so a late notification does nothing.
    if (!running) return;
    if (result != 0)
    {
        Fail("Could not connect to Lumivox server");
        return;
    }
    uint8_t* bytes = nullptr;
    uint64_t length = 0;
    // ReadArchive has already called Finish when it fails.
    if (!ReadArchive(bytes, length)) return;
    ClsHttpRequest request;
    request.method = Text("POST");
    request.url.host = ClsDataManager::RestHost();
    request.url.path = Text("/emailFile");
    request.SetCookie(Text("SESSIONID"), GetCurrentSession().value);
    request.AddQueryParameter(Text("filename"), archiveName);
    request.AddQueryParameter(Text("subject"), Text(subject));
    request.AddQueryParameter(Text("contentType"), Text("application/zip"));
    // Taken over unless refused.
    if (!connection.SendRequest(request, bytes, length))
    {
        // The connection refused the block, so it is still ours to free.
        std::free(bytes);
        FailDescribed("Could not send ");
    }
}

bool ClsFileUpload::ReadArchive(uint8_t*& bytes, uint64_t& length)
{
    ClsFile archive;
    if (!archive.Open(archivePath, false, false))
    {
        FailDescribed("Could not open compressed ");
        return false;
    }
    const int64_t size = archive.Size();
    // A size of zero or below leaves bytes null and is handled like a failed read, so an empty
    // archive fails the upload.
    bytes = size > 0 ? static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size))) : nullptr;
    if (bytes == nullptr || archive.Read(bytes, static_cast<size_t>(size)) != static_cast<size_t>(size))
    {
        std::free(bytes);
        bytes = nullptr;
        FailDescribed("Could not read compressed ");
        return false;
    }
    length = static_cast<uint64_t>(size);
    return true;
}

void ClsFileUpload::OnResponseReceived(int64_t, bool ok, const ClsHttpResponse* response, uint8_t*, uint64_t,
                                       bool*)
{
    if (!running) return;
    if (!ok || response == nullptr)
    {
        Fail("Could not recieve server response");
        return;
    }
    // Any 2xx status counts as success; all other statuses fail with the reason phrase.
    if (response->status >= 200 && response->status <= 299)
    {
        Finish(true, ClsString());
        return;
    }
    // The reason phrase may be empty; a message must say something.
    ClsString error = response->reason;
    // For example, a 503 with an empty reason reports "HTTP 503".
    if (error.IsEmpty()) error.Format("HTTP %d", static_cast<int>(response->status));
    Finish(false, error);
}

void ClsFileUpload::OnClosed(int64_t, int32_t)
{
    // A close while still running means no response arrived. The close caused by Finish's own
    // Close comes after running is cleared, so it is ignored.
    if (running) Fail("Could not recieve server response");
}

void ClsFileUpload::Fail(const char* error)
{
    Finish(false, Text(error));
}

void ClsFileUpload::FailDescribed(const char* lead)
{
    // The description is the caller's; it is never read as a format.
    ClsString error = Text(lead);
    error.Append(description);
    Finish(false, error);
}

void ClsFileUpload::Finish(bool ok, const ClsString& error)
{
    // Cleared first, so notifications raised by Close below are ignored and the callback may start
    // a new upload.
    running = false;
    // Closed at once: the next upload opens the connection anew.
    connection.Close();
    // The archive is deleted on success and on failure alike; only the packed copy is removed,
    // never the original file.
    if (!PathRemoveFile(archivePath.CStr()))
        ClsLog::Printf("Error: %s could not be deleted\n", archivePath.CStr());
    // Moved out before the call, so a new upload started inside the callback can store its own
    // done without having it cleared.
    Done finished = std::move(done);
    done = nullptr;
    if (finished) finished(ok, error);
}

#pragma once

#include "foundation/String.h"

// Packs the file at filePath into a new zip archive at zipPath (an existing
// file there is replaced) holding one deflated entry named after the part of
// filePath behind its last slash or backslash. False when the file cannot be
// read whole or the archive cannot be written; no archive is then left behind.
[[nodiscard]] bool CompressFileToZip(const ClsString& filePath, const ClsString& zipPath);

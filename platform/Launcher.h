#pragma once

// Opens a web address or a file in the user's preferred program through
// xdg-open, started directly (no shell reads the target). True when xdg-open
// was started; false for an empty target or one that begins with '-' (it
// would be read as an option). The call does not wait for xdg-open to finish.
[[nodiscard]] bool OpenInShell(const char* target);

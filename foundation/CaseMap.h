#pragma once

// Case mapping of NUL-terminated UTF-8 text in place. Only mappings that keep
// the UTF-8 length of every character are applied, so the byte length of the
// text and every byte position in it stay valid. A null text is returned as is.
char* Utf8ToLowerInPlace(char* text);
char* Utf8ToUpperInPlace(char* text);

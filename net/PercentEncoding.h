#pragma once
#include "foundation/String.h"

// Query values and values that other callers put into URLs and bodies.
// Letters, digits and - _ . ! ~ * ' ( ) stay; every other byte, UTF-8 bytes
// included, becomes "%" and two upper-case hexadecimal digits.
ClsString PercentEncode(const ClsString& text);
// "%" and two hexadecimal digits become that byte; everything else, "+" and
// a "%" without two digits after it included, is copied as it is.
ClsString PercentDecode(const ClsString& text);
// The value of a hexadecimal digit of either case; -1 for any other byte.
int HexValue(char digit);

#pragma once

// Shows lead as an error, followed by the reason the database gave for its
// last failure (such as a computer not registered yet, or a full disk), so
// that the operator learns what to do: "lead: reason." or, without one,
// "lead.". The caller forgets the earlier failure before the work it reports.
void ShowStoreFailure(const char* lead);

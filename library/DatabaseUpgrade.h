#pragma once

#include "foundation/String.h"

#include <cstdint>

// The schema version that this program's record classes read and write.
inline constexpr int32_t currentSchemaVersion = 69;

// Brings the shared connection's database from the version in the setting
// `version` up to currentSchemaVersion, one version at a time, then switches
// foreign keys on, consolidates the change log and lets SQLite optimize.
// Each version step is one transaction together with its version write, so a
// crash in the middle of a step leaves the previous version behind and the
// next start runs the step again. A database of a newer version is left as
// it is, with a warning in the log. On false, error holds the message of the
// failed step; whether the failure may pass by itself (busy, disk full) is
// ClsDatabase::Instance().LastFailureWasTransient().
[[nodiscard]] bool UpgradeDatabase(ClsString& error);

// The version steps alone, from the stored version up to target (never past
// currentSchemaVersion); a database already there or beyond is left alone.
// Databases of the older versions are built with it.
[[nodiscard]] bool UpgradeSchema(int32_t target, ClsString& error);

#pragma once

#include <cstdint>

// The store's order tables, kept so that the schema matches the server's:
// transactions may name the order they settled. Nothing here reads or writes
// their rows.
[[nodiscard]] bool UpgradeOrdersTable(int32_t from, int32_t to);
[[nodiscard]] bool UpgradeOrderItemsTable(int32_t from, int32_t to);

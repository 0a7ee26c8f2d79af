#pragma once

// Whether the machine has a default route (IPv4 or IPv6): the network may
// reach the internet. Read afresh on every call.
bool HasInternetConnection();

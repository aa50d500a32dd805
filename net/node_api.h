#pragma once
// The node API as the client speaks it: endpoint addresses, the mining endpoints and the
// account endpoints. Requests themselves go through net/transport.h.
#include "net/account_api.h"
#include "net/mining_api.h"
#include "net/node_paths.h"

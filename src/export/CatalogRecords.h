#pragma once

#include "VehicleRecord.h"

#include <vector>

class VehicleCatalog;

// Every record of the catalog as plain values, in document order; empty when no document is loaded.
std::vector<VehicleRecord> readAllRecords(const VehicleCatalog& catalog);

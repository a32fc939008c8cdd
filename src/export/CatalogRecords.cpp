/*
 * Copies records out by index; a count of zero or less skips the loop and gives an empty vector.
 */
#include "CatalogRecords.h"

#include "VehicleCatalog.h"

std::vector<VehicleRecord> readAllRecords(const VehicleCatalog& catalog)
{
    std::vector<VehicleRecord> records;
    const int count = catalog.count();
    records.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        records.push_back(catalog.read(i));
    }
    return records;
}

#include "app/BrandTable.h"

namespace app {

namespace {

// Codes 6, 12, 18, 26, 27, 30, 31, 32 and 37 have no row.
const BrandRow rows[] = {
#include "app/BrandRows.inc"
};

}  // namespace

std::span<const BrandRow> BrandTable() { return rows; }

}  // namespace app

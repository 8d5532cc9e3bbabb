#pragma once
// The brands a build can be made for: a company folder and the products it installs.
#include <cstdint>
#include <span>

namespace app {

struct BrandRow {
    int code;
    const char* companyFolder;  // always ends in a backslash
    const char* productList;    // names joined by "|"
};

std::span<const BrandRow> BrandTable();

// What a program file installs: the code of the brand's row and the product's place (from 1)
// in its list. Fixed when the program is built (INSTALLER_BRAND_CODE, INSTALLER_PRODUCT_INDEX).
struct BrandChoice {
    int brandCode;
    int32_t productIndex;
};

}  // namespace app

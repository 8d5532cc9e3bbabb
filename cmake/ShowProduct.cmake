# cmake -DINSTALLER_BRAND_CODE=<code> -DINSTALLER_PRODUCT_INDEX=<index> -P cmake/ShowProduct.cmake
# Prints the product that a brand code and product index choose, or stops as the configuration
# would.
include(${CMAKE_CURRENT_LIST_DIR}/Brand.cmake)
installer_product("${INSTALLER_BRAND_CODE}" "${INSTALLER_PRODUCT_INDEX}" product)
message("${product}")

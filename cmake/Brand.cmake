# The brand and product an installer is built for, checked against the brand table that the
# installer itself carries (app/BrandRows.inc, one row a line: {code, "folder\\", "A|B|C"},).
#
# installer_product(<code> <index> <out_var> [<folder_var>]): sets <out_var> to the name of
# product <index> (counted from 1) of the first row whose code is <code>, and <folder_var> to the
# row's company folder (ending in "\"). Stops the configuration when the code has no row or the
# index lies outside the row, naming the row and how many products it holds.
set(INSTALLER_BRAND_ROWS ${CMAKE_CURRENT_LIST_DIR}/../app/BrandRows.inc)
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${INSTALLER_BRAND_ROWS})
endif()

function(installer_product code index out_var)
  if(NOT code MATCHES "^-?[0-9]+$" OR NOT index MATCHES "^-?[0-9]+$")
    message(FATAL_ERROR "Brand code \"${code}\" and product index \"${index}\" must be whole numbers")
  endif()
  file(STRINGS ${INSTALLER_BRAND_ROWS} rows ENCODING UTF-8 REGEX "^{")
  set(codes)
  foreach(row IN LISTS rows)
    if(NOT row MATCHES "^{([0-9]+), \"([^\"]*)\", \"([^\"]*)\"},$")
      message(FATAL_ERROR "${INSTALLER_BRAND_ROWS}: a row the build cannot read: ${row}")
    endif()
    set(row_code ${CMAKE_MATCH_1})
    string(REPLACE "\\\\" "\\" folder "${CMAKE_MATCH_2}")
    string(REPLACE "|" ";" products "${CMAKE_MATCH_3}")
    list(APPEND codes ${row_code})
    if(NOT row_code EQUAL code)
      continue()
    endif()
    list(LENGTH products count)
    if(index LESS 1 OR index GREATER count)
      set(products_word products)
      if(count EQUAL 1)
        set(products_word product)
      endif()
      message(FATAL_ERROR "Product index ${index} lies outside brand row ${row_code} (${folder}), "
        "which holds ${count} ${products_word}: choose an index from 1 to ${count}")
    endif()
    math(EXPR at "${index} - 1")
    list(GET products ${at} product)
    set(${out_var} ${product} PARENT_SCOPE)
    if(ARGC GREATER 3)
      set(${ARGV3} ${folder} PARENT_SCOPE)
    endif()
    return()
  endforeach()
  list(JOIN codes ", " codes)
  message(FATAL_ERROR "Brand code ${code} has no row in the brand table; the rows have the codes ${codes}")
endfunction()

# installer_install_dir(<code> <index> <out_var>): the install directory the installer proposes
# for that choice, "D:\<company folder><product>" (C: instead of D: has the same length).
function(installer_install_dir code index out_var)
  installer_product(${code} ${index} product folder)
  set(${out_var} "D:\\${folder}${product}" PARENT_SCOPE)
endfunction()

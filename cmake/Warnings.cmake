# Warnings are errors in both builds. COM interfaces have no virtual destructor by design, so
# -Wnon-virtual-dtor stays off.
add_compile_options(-Wall -Wextra -Wpedantic -Werror -Wshadow -Wno-missing-field-initializers)
if(WIN32)
  # The SDK headers use language extensions that -Wpedantic reports.
  add_compile_options(-Wno-pedantic)
  # The linker's warnings too.
  add_link_options(-Wl,--fatal-warnings)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12's flow-based bounds warnings misfire on inlined standard-library code at -O2
  # (vector::insert of an initializer list, string concatenation). Out-of-bounds accesses are
  # caught by the AddressSanitizer build instead.
  add_compile_options(-Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread -Wno-restrict)
endif()

# Warnings are errors in both builds. COM interfaces have no virtual destructor by design, so
# -Wnon-virtual-dtor stays off.
add_compile_options(-Wall -Wextra -Wpedantic -Werror -Wshadow -Wno-missing-field-initializers)
if(WIN32)
  # The SDK headers use language extensions that -Wpedantic reports.
  add_compile_options(-Wno-pedantic)
endif()

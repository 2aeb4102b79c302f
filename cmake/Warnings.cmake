# Warnings for every target of ours.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow)
if(MEXSCHUR_WERROR)
  add_compile_options(-Werror)
endif()

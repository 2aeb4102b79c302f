# Warnings and floating-point rules for every target of ours. No contraction of
# a*b + c into a fused multiply-add anywhere, tests included: a product is
# rounded where the code rounds it, on every target, so bit-for-bit
# comparisons between the modules and the tests' own step formulas hold.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -ffp-contract=off)
if(MEXSCHUR_WERROR)
  add_compile_options(-Werror)
endif()

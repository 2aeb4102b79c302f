# Every module once more on the reference step engine: the same sources, flags
# and link as the staged module, with MEXSCHUR_REFERENCE_ENGINE defined. For
# the tests and benchmarks that compare the fast engine with the reference
# engine through the host; staged in reference-engine/<arch> of the build
# folder, no deliverable. Call after the modules are added.
#
# Sets MEXSCHUR_REFERENCE_ENGINE_DIR (in the caller's scope) and the target
# mexschur_reference_engine_modules, which builds them all.
function(mexschur_reference_engine_modules)
  set(dir "${CMAKE_BINARY_DIR}/reference-engine/${MEXSCHUR_ARCH}")
  set(MEXSCHUR_REFERENCE_ENGINE_DIR "${dir}" PARENT_SCOPE)
  if(TARGET mexschur_reference_engine_modules)
    return()
  endif()
  get_property(modules GLOBAL PROPERTY MEXSCHUR_MODULES)
  set(stage "${MEXSCHUR_STAGE_DIR}")
  set(MEXSCHUR_STAGE_DIR "${dir}")  # seen by mexschur_add_module, in this scope only
  set(twins "")
  foreach(name IN LISTS modules)
    get_target_property(sources ${name} SOURCES)
    get_target_property(source_dir ${name} SOURCE_DIR)
    set(paths "")
    foreach(source IN LISTS sources)
      if(IS_ABSOLUTE "${source}")
        list(APPEND paths "${source}")
      else()
        list(APPEND paths "${source_dir}/${source}")
      endif()
    endforeach()
    set(twin ${name}_reference_engine)
    mexschur_add_module(${twin} ${paths})
    target_compile_definitions(${twin} PRIVATE MEXSCHUR_REFERENCE_ENGINE)
    set_target_properties(${twin} PROPERTIES OUTPUT_NAME ${name} EXCLUDE_FROM_ALL ON)
    if(NOT WIN32)
      # The host libraries are staged beside the real modules only.
      set_target_properties(${twin} PROPERTIES BUILD_RPATH "${stage}")
    endif()
    list(APPEND twins ${twin})
  endforeach()
  # They are not modules of the project: keep them out of its list.
  set_property(GLOBAL PROPERTY MEXSCHUR_MODULES ${modules})
  add_custom_target(mexschur_reference_engine_modules DEPENDS ${twins})
endfunction()

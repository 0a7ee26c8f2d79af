# lumivox_subsystem(NAME FOLDER DEPS...): a static library lumivox_NAME of the
# .cpp files in FOLDER (none yet: an interface library), linked to DEPS.
set(LUMIVOX_ALL_LIBS "")
function(lumivox_subsystem name folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  set(deps "")
  foreach(dep IN LISTS ARGN)
    list(APPEND deps lumivox_${dep})
  endforeach()
  if(sources)
    add_library(lumivox_${name} STATIC ${sources})
    # Most of a library's compile is the record and view templates that each
    # of its files instantiates and optimises again: compiled in batches, each
    # batch does it once.
    set_target_properties(lumivox_${name} PROPERTIES UNITY_BUILD ${LUMIVOX_UNITY} UNITY_BUILD_BATCH_SIZE 8)
    if(LUMIVOX_FUZZ)
      target_compile_options(lumivox_${name} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
    target_include_directories(lumivox_${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(lumivox_${name} PUBLIC ${deps})
  else()
    add_library(lumivox_${name} INTERFACE)
    target_include_directories(lumivox_${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(lumivox_${name} INTERFACE ${deps})
  endif()
  list(APPEND LUMIVOX_ALL_LIBS lumivox_${name})
  set(LUMIVOX_ALL_LIBS ${LUMIVOX_ALL_LIBS} PARENT_SCOPE)
endfunction()

# lumivox_link(NAME TARGETS...): link targets into a subsystem, whether it has
# sources yet or not.
function(lumivox_link name)
  get_target_property(kind lumivox_${name} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(lumivox_${name} INTERFACE ${ARGN})
  else()
    target_link_libraries(lumivox_${name} PUBLIC ${ARGN})
  endif()
endfunction()

# lumivox_use_package(NAME MODULE): a Debian library found through pkg-config.
function(lumivox_use_package name module)
  string(MAKE_C_IDENTIFIER ${module} id)
  if(NOT TARGET PkgConfig::${id})
    pkg_check_modules(${id} REQUIRED IMPORTED_TARGET GLOBAL ${module})
  endif()
  lumivox_link(${name} PkgConfig::${id})
endfunction()

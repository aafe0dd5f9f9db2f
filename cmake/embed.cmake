# ruvo_embed(target symbol file [symbol file ...]): compiles each file's bytes into the library
# as `extern const std::string_view ruvo::resources::<symbol>`; edits to the files rebuild it.
function(ruvo_embed target)
  set(args ${ARGN})
  set(outputs)
  set(header ${CMAKE_BINARY_DIR}/generated/resources/resources.h)
  set(decls "")
  while(args)
    list(POP_FRONT args sym file)
    set(out ${CMAKE_BINARY_DIR}/generated/resources/${sym}.cpp)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DSYM=${sym} -DIN=${CMAKE_SOURCE_DIR}/${file} -DOUT=${out}
              -P ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
      DEPENDS ${CMAKE_SOURCE_DIR}/${file} ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
      COMMENT "Embedding ${file}")
    list(APPEND outputs ${out})
    string(APPEND decls "extern const std::string_view ${sym};\n")
  endwhile()
  file(WRITE ${header}.in "#pragma once\n#include <string_view>\nnamespace ruvo::resources {\n${decls}}\n")
  configure_file(${header}.in ${header} COPYONLY)
  add_library(${target} STATIC ${outputs})
  target_include_directories(${target} PUBLIC ${CMAKE_BINARY_DIR}/generated)
endfunction()

# mvklog.dll exports the seven calls under their plain names at the ordinals
# of mvklog.def. Programs bind them by ordinal: the import library they link
# is made from the same list with every entry NONAME, in place of the one the
# linker writes.
# Link-time optimisation does not see the .def file's uses and would drop the
# calls it exports.
set_target_properties(mvklog PROPERTIES PREFIX "" OUTPUT_NAME mvklog LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/mvklog.def
                                        INTERPROCEDURAL_OPTIMIZATION OFF)
target_link_options(mvklog PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/mvklog.def)

file(READ ${CMAKE_CURRENT_SOURCE_DIR}/mvklog.def exports)
string(REGEX REPLACE "(@[0-9]+)" "\\1 NONAME" exports "${exports}")
string(REGEX REPLACE "LIBRARY mvklog" "LIBRARY mvklog.dll" exports "${exports}")
set(HESTORA_MVKLOG_ORDINALS_DEF ${CMAKE_CURRENT_BINARY_DIR}/mvklog-by-ordinal.def)
file(WRITE ${HESTORA_MVKLOG_ORDINALS_DEF} "${exports}")

find_program(HESTORA_DLLTOOL NAMES ${CMAKE_DLLTOOL} x86_64-w64-mingw32-dlltool REQUIRED)
add_custom_command(TARGET mvklog POST_BUILD
  COMMAND ${HESTORA_DLLTOOL} --input-def ${HESTORA_MVKLOG_ORDINALS_DEF} --dllname mvklog.dll
          --output-lib $<TARGET_LINKER_FILE:mvklog>
  COMMENT "Making the import library of mvklog.dll that binds by ordinal")

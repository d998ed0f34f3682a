# Writes an include file that holds PNG files as byte arrays, one entry
# `{id, bytes, size}` per bitmap, regenerated when a PNG changes.
function(hestora_embed_bitmaps target output)
  set(args ${ARGN})
  set(pngs "")
  set(pairs "")
  while(args)
    list(POP_FRONT args id png)
    list(APPEND pngs ${png})
    list(APPEND pairs "${id}=${png}")
  endwhile()
  # A list would be split by the shell; the script splits on '|'.
  string(REPLACE ";" "|" pairs "${pairs}")
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${output}" "-DPAIRS=${pairs}"
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/EmbedBitmapsRun.cmake
    DEPENDS ${pngs} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/EmbedBitmapsRun.cmake
    COMMENT "Embedding the wizard's bitmaps"
    VERBATIM
  )
  target_sources(${target} PRIVATE ${output})
endfunction()

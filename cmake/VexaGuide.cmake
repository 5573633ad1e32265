# The user's guide as Help shows it in a browser: each page of docs/guide as HTML in ${VEXA_GUIDE_DIR}, beside
# the guide's images. Written by scripts/guide-html with Debian's python3-markdown.
find_program(VEXA_GUIDE_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(VEXA_GUIDE_PYTHON)
  execute_process(COMMAND ${VEXA_GUIDE_PYTHON} -c "import markdown" RESULT_VARIABLE markdown_missing
    OUTPUT_QUIET ERROR_QUIET)
endif()
if(NOT VEXA_GUIDE_PYTHON OR markdown_missing)
  message(FATAL_ERROR "The user's guide needs Python's markdown module: install python3-markdown (scripts/setup test)")
endif()

file(GLOB guide_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/guide/*.md)
file(GLOB guide_images CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/guide/images/*)
set(guide_outputs)
foreach(page IN LISTS guide_pages)
  get_filename_component(name ${page} NAME_WE)
  set(output ${VEXA_GUIDE_DIR}/${name}.html)
  add_custom_command(OUTPUT ${output}
    COMMAND ${VEXA_GUIDE_PYTHON} ${CMAKE_SOURCE_DIR}/scripts/guide-html ${page} ${output}
    DEPENDS ${page} ${CMAKE_SOURCE_DIR}/scripts/guide-html VERBATIM)
  list(APPEND guide_outputs ${output})
endforeach()
foreach(image IN LISTS guide_images)
  get_filename_component(name ${image} NAME)
  set(output ${VEXA_GUIDE_DIR}/images/${name})
  add_custom_command(OUTPUT ${output} COMMAND ${CMAKE_COMMAND} -E copy ${image} ${output} DEPENDS ${image} VERBATIM)
  list(APPEND guide_outputs ${output})
endforeach()
add_custom_target(guide ALL DEPENDS ${guide_outputs})

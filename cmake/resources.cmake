# brackmoor_resources(target script): compiles resources/<script> into
# target, rebuilt when any file it pulls in changes.
set(BRACKMOOR_RESOURCE_DIR ${CMAKE_SOURCE_DIR}/resources)
function(brackmoor_resources target script)
  set(rc ${BRACKMOOR_RESOURCE_DIR}/${script})
  set_source_files_properties(${rc} PROPERTIES
    INCLUDE_DIRECTORIES ${BRACKMOOR_RESOURCE_DIR}
    OBJECT_DEPENDS "${BRACKMOOR_RESOURCE_DIR}/common.rc;${BRACKMOOR_RESOURCE_DIR}/version.h;${BRACKMOOR_RESOURCE_DIR}/logo.ico;${BRACKMOOR_RESOURCE_DIR}/brackmoor.manifest")
  target_sources(${target} PRIVATE ${rc})
endfunction()

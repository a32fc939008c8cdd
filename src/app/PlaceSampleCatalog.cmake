# cmake -DASSETS=<assets folder> -DPROGRAM_FOLDER=<folder of the executable> -P PlaceSampleCatalog.cmake
# Puts the sample catalog and its photos beside the program when it has no catalog yet. An existing catalog is
# never touched, and its photo folder never gets sample photos it did not ask for (they would be published).
if(NOT DEFINED ASSETS OR NOT DEFINED PROGRAM_FOLDER)
    message(FATAL_ERROR "ASSETS and PROGRAM_FOLDER are required")
endif()
if(EXISTS "${PROGRAM_FOLDER}/tesmar.xml")
    return()
endif()
file(GLOB photos "${ASSETS}/jpg/*")
foreach(photo IN LISTS photos)
    get_filename_component(name "${photo}" NAME)
    if(NOT EXISTS "${PROGRAM_FOLDER}/jpg/${name}")
        file(MAKE_DIRECTORY "${PROGRAM_FOLDER}/jpg")
        file(COPY_FILE "${photo}" "${PROGRAM_FOLDER}/jpg/${name}")
    endif()
endforeach()
# The catalog last: a build interrupted before this point places it all again next time.
file(COPY_FILE "${ASSETS}/tesmar.xml" "${PROGRAM_FOLDER}/tesmar.xml")

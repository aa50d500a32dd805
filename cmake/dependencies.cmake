# Which subsystem may use which: the one place the picture of the architecture is written down.
# Dependencies point one way. A folder may use what it lists and, through them, what they list.
set(KORDAN_USES_hash "")
set(KORDAN_USES_net "")
set(KORDAN_USES_wallet net)
set(KORDAN_USES_mining hash net wallet)
set(KORDAN_USES_gl "")
set(KORDAN_USES_viz gl)
set(KORDAN_USES_platform "")
set(KORDAN_USES_version "")
set(KORDAN_USES_ui wallet mining viz)
set(KORDAN_USES_app hash gl viz platform ui version)
# kordan-cli links only kordan_platform_idle and kordan_platform_power of the platform layer (no
# window system).
set(KORDAN_USES_cli hash net wallet mining platform version)
set(KORDAN_USES_devnet hash net wallet mining version)
set(KORDAN_SUBSYSTEMS hash net wallet mining gl viz platform version ui app cli devnet)

# kordan_allowed_uses(folder out): every folder `folder` may use, directly or through others.
function(kordan_allowed_uses folder out)
  set(allowed "")
  set(pending ${KORDAN_USES_${folder}})
  while(pending)
    list(POP_FRONT pending next)
    if(NOT next IN_LIST allowed)
      list(APPEND allowed ${next})
      list(APPEND pending ${KORDAN_USES_${next}})
    endif()
  endwhile()
  set(${out} "${allowed}" PARENT_SCOPE)
endfunction()

# kordan_check_library_links(): stops the configuration when a subsystem's library links the
# library of a subsystem it may not use. Call once every subsystem has been added.
function(kordan_check_library_links)
  foreach(folder IN LISTS KORDAN_SUBSYSTEMS)
    # Every target the folder's own CMakeLists.txt makes: its library (kordan_<folder>, or
    # kordan_<folder>_lib for a program's folder), smaller libraries beside it
    # (kordan_platform_idle) and its programs.
    if(NOT TARGET kordan_${folder} AND NOT TARGET kordan_${folder}_lib)
      continue()  # a folder this build leaves out
    endif()
    kordan_allowed_uses(${folder} allowed)
    get_property(targets DIRECTORY ${KORDAN_SOURCE_ROOT}/${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(library IN LISTS targets)
      get_target_property(links ${library} LINK_LIBRARIES)
      foreach(link IN LISTS links)
        if(link MATCHES "^kordan_([a-z]+)(_[a-z]+)?$" AND NOT CMAKE_MATCH_1 STREQUAL folder)
          if(NOT CMAKE_MATCH_1 IN_LIST allowed)
            message(FATAL_ERROR "${library} links ${link}, but ${folder}/ may use only: "
                                "${allowed} (cmake/dependencies.cmake)")
          endif()
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()

# Builds the Debian package with CPack and checks what apt would install:
# the dependencies dpkg-shlibdeps found, the layout under /usr, stripped
# programs, and a render by the packaged (stripped) quillon-render.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DPROGRAMS=... -P DebianPackage.cmake
cmake_minimum_required(VERSION 3.24)
include("${CMAKE_CURRENT_LIST_DIR}/Checks.cmake")

find_program(DPKG_DEB dpkg-deb)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(READELF readelf)
if(NOT DPKG_DEB OR NOT DPKG_SHLIBDEPS)
  skip_test("dpkg-deb and dpkg-shlibdeps (Debian: dpkg-dev) are needed")
  return()
endif()
get_filename_component(cmake_bin "${CMAKE_COMMAND}" DIRECTORY)
set(CPACK "${cmake_bin}/cpack")

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/elsewhere")
run(out "${CPACK}" --config "${BUILD_DIR}/CPackConfig.cmake" -G DEB -B "${WORK_DIR}")
file(GLOB debs "${WORK_DIR}/*.deb")
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made ${count} packages:\n${out}")
endif()
list(GET debs 0 deb)

# ---- Control fields ------------------------------------------------------------
run(depends "${DPKG_DEB}" -f "${deb}" Depends)
set(needed libc6 libstdc++6 libegl1 libopengl0 libpng16-16 libegl-mesa0 libgl1-mesa-dri)
if("quillon" IN_LIST PROGRAMS)
  list(APPEND needed libqt6widgets6 qt6-qpa-plugins)
endif()
if("gpuinfo" IN_LIST PROGRAMS)
  list(APPEND needed libsdl2-2.0-0)
endif()
# Package names only: alternatives and version bounds dropped.
string(REGEX REPLACE "\\([^)]*\\)" "" names "${depends}")
string(REGEX REPLACE "[ \n]" "" names "${names}")
string(REGEX REPLACE "[,|]" ";" names "${names}")
foreach(package IN LISTS needed)
  if(NOT package IN_LIST names)
    check_failed("Depends lacks ${package}: ${depends}")
  endif()
endforeach()
run(name "${DPKG_DEB}" -f "${deb}" Package)
if(NOT name STREQUAL "quillon\n")
  check_failed("the package is named '${name}'")
endif()

# ---- Contents -------------------------------------------------------------------
run(listing "${DPKG_DEB}" -c "${deb}")
if(listing MATCHES "\\./usr/local|\\./(opt|home|tmp|work)/")
  check_failed("the package installs outside /usr:\n${listing}")
endif()
foreach(program IN LISTS PROGRAMS)
  if(NOT listing MATCHES "\\./usr/bin/${program} -> \\.\\./lib/quillon/${program}\n")
    check_failed("no link /usr/bin/${program} -> ../lib/quillon/${program}")
  endif()
endforeach()
foreach(file
    "usr/lib/quillon/models/software_boxes/Box01.3DS"
    "usr/lib/quillon/quillon-artwork"
    "usr/lib/quillon/textures/sphere_map.png"
    "usr/share/mime/packages/quillon.xml"
    "usr/share/thumbnailers/quillon.thumbnailer"
    "usr/share/icons/hicolor/scalable/apps/com.quillon3d.Quillon.svg")
  if(NOT listing MATCHES "\\./${file}\n")
    check_failed("the package lacks /${file}")
  endif()
endforeach()

# ---- The packaged programs --------------------------------------------------------
set(root "${WORK_DIR}/root")
run(out "${DPKG_DEB}" -x "${deb}" "${root}")
foreach(program IN LISTS PROGRAMS ITEMS quillon-artwork)
  if(READELF)
    run(sections "${READELF}" -S "${root}/usr/lib/quillon/${program}")
    if(sections MATCHES "\\.debug_info")
      check_failed("${program} is not stripped")
    endif()
  endif()
endforeach()
run(out "${root}/usr/bin/quillon-render" --model "Vista Box" -o out.png --size 48x32 --quiet
    WORKING_DIRECTORY "${WORK_DIR}/elsewhere")
check_png("${WORK_DIR}/elsewhere/out.png" 48 32)

finish_checks()

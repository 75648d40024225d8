# Installs the build into a fresh prefix and uses it as a user would:
# programs started through prefix/bin from another folder, presets rendered
# through the thumbnailer's own command line, file types recognised and the
# desktop files checked by the desktop's tools (each where it is installed).
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DPROGRAMS=... -DICON_SIZES=...
#         -DASSET_FILES=... -P InstallTree.cmake
cmake_minimum_required(VERSION 3.24)
include("${CMAKE_CURRENT_LIST_DIR}/Checks.cmake")

set(prefix "${WORK_DIR}/prefix")
set(programs_dir "${prefix}/lib/quillon")
set(share "${prefix}/share")
set(app_id "com.quillon3d.Quillon")
set(gpuinfo_id "com.quillon3d.GpuInfo")
set(preset_type "application/x-quillon-preset")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/elsewhere")

run(out "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")
if(NOT EXISTS "${programs_dir}")
  message(FATAL_ERROR "the install wrote no program folder")
endif()

# ---- Programs, links and the program folder ---------------------------------
find_program(READELF readelf)
file(REAL_PATH "${programs_dir}" real_programs_dir)
foreach(program IN LISTS PROGRAMS)
  set(link "${prefix}/bin/${program}")
  check_exists("${programs_dir}/${program}")
  if(NOT IS_SYMLINK "${link}")
    check_failed("${link} is not a symbolic link into the program folder")
    continue()
  endif()
  # Relative, so that the tree works wherever it is unpacked (DESTDIR, package).
  file(READ_SYMLINK "${link}" target)
  if(IS_ABSOLUTE "${target}")
    check_failed("${link} points to the absolute path ${target}")
  endif()
  file(REAL_PATH "${link}" resolved)
  if(NOT resolved STREQUAL "${real_programs_dir}/${program}")
    check_failed("${link} leads to ${resolved}")
  endif()
  if(READELF)
    run(dynamic "${READELF}" -d "${programs_dir}/${program}")
    if(dynamic MATCHES "\\((RPATH|RUNPATH)\\)[^\n]*")
      check_failed("${program} keeps a search path: ${CMAKE_MATCH_0}")
    endif()
  endif()
endforeach()
foreach(asset IN LISTS ASSET_FILES)
  check_exists("${programs_dir}/${asset}")
endforeach()

# A library model, found through the folder the link leads to, rendered from
# a working directory that has nothing of Quillon in it.
run(out "${prefix}/bin/quillon-render" --model "Vista Box" -o out.png --size 64x64 --quiet
    --save-preset "${WORK_DIR}/my scene.preset"
    WORKING_DIRECTORY "${WORK_DIR}/elsewhere")
check_png("${WORK_DIR}/elsewhere/out.png" 64 64)

# Vector artwork goes through the helper beside the programs, which has no
# link of its own.
check_exists("${programs_dir}/quillon-artwork")
if(EXISTS "${prefix}/bin/quillon-artwork")
  check_failed("the artwork helper has a link in bin")
endif()
file(WRITE "${WORK_DIR}/elsewhere/art.svg"
  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect width=\"10\" height=\"10\" fill=\"red\"/></svg>\n")
run(out "${prefix}/bin/quillon-render" --model "Vista Box" --cover art.svg -o svg.png --size 64x64 --quiet
    WORKING_DIRECTORY "${WORK_DIR}/elsewhere")
check_png("${WORK_DIR}/elsewhere/svg.png" 64 64)

# ---- Thumbnailer ----------------------------------------------------------------
# Its Exec line is split into words first and the codes expanded inside each
# word, as file managers do, so a file name with a space stays one argument.
set(thumbnailer "${share}/thumbnailers/quillon.thumbnailer")
check_exists("${thumbnailer}")
desktop_key(exec "${thumbnailer}" Exec)
desktop_key(try_exec "${thumbnailer}" TryExec)
desktop_key(thumbnail_types "${thumbnailer}" MimeType)
if(NOT thumbnail_types MATCHES "(^|;)${preset_type};")
  check_failed("the thumbnailer does not handle ${preset_type}: '${thumbnail_types}'")
endif()
separate_arguments(words UNIX_COMMAND "${exec}")
set(command "")
foreach(word IN LISTS words)
  string(REPLACE "%i" "${WORK_DIR}/my scene.preset" word "${word}")
  string(REPLACE "%o" "${WORK_DIR}/thumbnail.png" word "${word}")
  string(REPLACE "%s" "128" word "${word}")
  list(APPEND command "${word}")
endforeach()
list(GET command 0 thumbnail_program)
if(NOT thumbnail_program STREQUAL try_exec OR NOT EXISTS "${prefix}/bin/${thumbnail_program}")
  check_failed("the thumbnailer runs '${thumbnail_program}', which is not an installed program")
else()
  list(POP_FRONT command)
  run(out "${prefix}/bin/${thumbnail_program}" ${command} WORKING_DIRECTORY "${WORK_DIR}/elsewhere")
  check_png("${WORK_DIR}/thumbnail.png" 128 128)
endif()

# ---- File type --------------------------------------------------------------------
# By name, and by content when the name says nothing; an XML file with the
# same root but no version element is not a preset.
set(mime_package "${share}/mime/packages/quillon.xml")
check_exists("${mime_package}")
find_program(UPDATE_MIME update-mime-database)
find_program(GIO gio)
if(UPDATE_MIME AND GIO)
  run(out "${UPDATE_MIME}" "${share}/mime")
  if(out MATCHES "[Ww]arning|[Ee]rror")
    check_failed("update-mime-database complains about quillon.xml:\n${out}")
  endif()
  file(COPY_FILE "${WORK_DIR}/my scene.preset" "${WORK_DIR}/scene-without-extension")
  file(WRITE "${WORK_DIR}/other-scene" "<?xml version=\"1.0\"?>\n<Scene>\n    <Camera fov=\"60\"/>\n</Scene>\n")
  set(cases
    "my scene.preset=${preset_type}"
    "scene-without-extension=${preset_type}"
    "other-scene=application/xml")
  file(MAKE_DIRECTORY "${WORK_DIR}/empty-data-home")
  foreach(case IN LISTS cases)
    string(REGEX MATCH "^([^=]+)=(.*)$" _ "${case}")
    set(name "${CMAKE_MATCH_1}")
    set(expected "${CMAKE_MATCH_2}")
    run(info "${CMAKE_COMMAND}" -E env "XDG_DATA_DIRS=${share}:/usr/share"
        "XDG_DATA_HOME=${WORK_DIR}/empty-data-home" GIO_USE_VFS=local
        "${GIO}" info -a standard::content-type "${WORK_DIR}/${name}")
    string(REGEX MATCH "content-type: ([^\n]*)" _ "${info}")
    if(NOT CMAKE_MATCH_1 STREQUAL expected)
      check_failed("'${name}' is taken for '${CMAKE_MATCH_1}', not '${expected}'")
    endif()
  endforeach()
else()
  message("not checked: the file type (update-mime-database or gio missing)")
endif()

# ---- Desktop entries, icons, metainfo, manual pages ----------------------------------
set(entries "")
if("quillon" IN_LIST PROGRAMS)
  list(APPEND entries "${app_id}")
endif()
if("gpuinfo" IN_LIST PROGRAMS)
  list(APPEND entries "${gpuinfo_id}")
endif()
find_program(DESKTOP_VALIDATE desktop-file-validate)
foreach(entry IN LISTS entries)
  set(desktop "${share}/applications/${entry}.desktop")
  check_exists("${desktop}")
  desktop_key(exec "${desktop}" Exec)
  string(REGEX REPLACE " .*" "" program "${exec}")
  if(NOT EXISTS "${prefix}/bin/${program}")
    check_failed("${entry}.desktop starts '${program}', which is not installed in bin")
  endif()
  desktop_key(icon "${desktop}" Icon)
  check_exists("${share}/icons/hicolor/scalable/apps/${icon}.svg")
  foreach(size IN LISTS ICON_SIZES)
    check_png("${share}/icons/hicolor/${size}x${size}/apps/${icon}.png" ${size} ${size})
  endforeach()
  if(DESKTOP_VALIDATE)
    run(out "${DESKTOP_VALIDATE}" "${desktop}")
    if(out MATCHES "(error|warning):[^\n]*")
      check_failed("${entry}.desktop: ${CMAKE_MATCH_0}")
    endif()
  endif()
endforeach()
if(NOT DESKTOP_VALIDATE)
  message("not checked: desktop entries (desktop-file-validate missing)")
endif()
if("quillon" IN_LIST PROGRAMS)
  desktop_key(app_types "${share}/applications/${app_id}.desktop" MimeType)
  if(NOT app_types MATCHES "(^|;)${preset_type};")
    check_failed("Quillon's desktop entry does not open ${preset_type}: '${app_types}'")
  endif()
  set(metainfo "${share}/metainfo/${app_id}.metainfo.xml")
  check_exists("${metainfo}")
  find_program(APPSTREAMCLI appstreamcli)
  if(APPSTREAMCLI)
    # The tree check also ties the metainfo to its desktop entry and icon.
    run(out "${APPSTREAMCLI}" validate --no-net "${metainfo}")
    run(out "${APPSTREAMCLI}" validate-tree --no-net "${prefix}")
  else()
    message("not checked: metainfo (appstreamcli missing)")
  endif()
endif()

find_program(MAN man)
foreach(program IN LISTS PROGRAMS)
  set(page "${share}/man/man1/${program}.1.gz")
  check_exists("${page}")
  if(MAN AND EXISTS "${page}")
    execute_process(COMMAND "${MAN}" --warnings -E UTF-8 -l "${page}"
      RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
    if(NOT rc EQUAL 0 OR warnings)
      check_failed("manual page of ${program}: ${warnings}")
    endif()
    if(text MATCHES "@[A-Z_]+@")
      check_failed("manual page of ${program} keeps ${CMAKE_MATCH_0}")
    endif()
  endif()
endforeach()

finish_checks()

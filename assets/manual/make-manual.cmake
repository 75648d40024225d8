# Writes the user manual into the program folder: the page, with the table of
# the library filled in, and its pictures (the library's thumbnails and a
# rendered title picture).
#
#   cmake -D TEMPLATE=index.html.in -D TABLE=rows.html -D THUMBNAILS=dir -D IDS="390;..."
#         -D HERO=hero.png -D VERSION=4.4 -D OUTPUT_DIR=dir -P make-manual.cmake
file(MAKE_DIRECTORY "${OUTPUT_DIR}/images")
foreach(id IN LISTS IDS)
  file(COPY_FILE "${THUMBNAILS}/${id}.png" "${OUTPUT_DIR}/images/thumb-${id}.png" ONLY_IF_DIFFERENT)
endforeach()
file(COPY_FILE "${HERO}" "${OUTPUT_DIR}/images/hero.png" ONLY_IF_DIFFERENT)
file(READ "${TABLE}" ARTWORK_TABLE)
set(QUILLON_VERSION "${VERSION}")
configure_file("${TEMPLATE}" "${OUTPUT_DIR}/index.html" @ONLY)

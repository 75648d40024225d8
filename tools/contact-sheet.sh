#!/usr/bin/env bash
# Renders every model of the library with quillon-render in the library's
# three-quarter view and puts the pictures on one sheet with their names.
#
#   tools/contact-sheet.sh [BUILD_DIR] [OUT.png] [SIZE]
#
# BUILD_DIR is a build with the assets generated (default: build), SIZE the
# side of each picture (default: 512). Needs ImageMagick's montage.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
out="${2:-contact-sheet.png}"
size="${3:-512}"
render="$build/bin/quillon-render"
[ -x "$render" ] || { echo "no $render: build the project first" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
args=()
while IFS= read -r line; do
  index="$(echo "$line" | awk '{print $1}')"
  name="$(echo "$line" | sed -E 's/^ *[0-9]+ +//; s/ +$//')"
  picture="$work/$(printf '%02d' "$index").png"
  "$render" "$here/assets/library-view.preset" -o "$picture" --model "$index" --size "${size}x${size}" --quiet >/dev/null 2>&1
  args+=(-label "$index  $name" "$picture")
done < <("$render" --list-models)
montage "${args[@]}" -tile 6x -geometry "${size}x${size}+6+6" -pointsize "$((size / 22))" -background white -font DejaVu-Sans "$out"
echo "$out"

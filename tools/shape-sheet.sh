#!/usr/bin/env bash
# Renders each kind of shape quillon-render builds from measures, dressed
# with made-up artwork, in the library's three-quarter view, and puts the
# pictures on one sheet with what was asked for.
#
#   tools/shape-sheet.sh [BUILD_DIR] [OUT.png]
#
# BUILD_DIR is a build of the project (default: build). Needs ImageMagick.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
out="$(realpath -m "${2:-shape-sheet.png}")"
R="$build/bin/quillon-render"
[ -x "$R" ] || { echo "no $R: build the project first" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
F=DejaVu-Sans-Bold
art() { # name w h colour1 colour2 title sub
  convert -size "$2x$3" "gradient:$4-$5" \( -size "$2x$3" xc:none -fill 'rgba(255,255,255,0.25)' -draw "circle $(( $2/2 )),$(( $3*2/5 )) $(( $2/2 )),$(( $3/8 ))" \) -composite \
    -font $F -fill white -gravity north -pointsize $(( $2/9 )) -annotate +0+$(( $3/10 )) "$6" \
    -gravity south -pointsize $(( $2/18 )) -annotate +0+$(( $3/12 )) "$7" "$1"
}
art box.png 760 1080 '#0b3d91' '#1e88e5' 'NIMBUS' 'Photo Suite 2027'
art book.png 600 900 '#3e2723' '#bf360c' 'The Salt Road' 'A novel — M. Ardent'
# A full-cover spread of a 6 x 9 in paperback of 200 white pages with its
# bleed: back | spine | front, the title on the front's half.
convert -size 1290x940 'gradient:#263238-#00897b' -font $F -fill white \
  -gravity northeast -pointsize 60 -annotate +70+110 'The Salt Road' \
  -gravity northwest -pointsize 28 -annotate +80+300 'A story of the coast' spread.png
art dvd.png 540 760 '#1a1a1a' '#6a1b9a' 'NIGHTFALL' 'Director’s cut'
art bluray.png 514 592 '#0d47a1' '#00b0ff' 'DEEP BLUE' 'Ultra HD'
art cd.png 568 500 '#f57f17' '#d84315' 'SUNDIAL' 'The Hours EP'
art card.png 850 550 '#fafafa' '#b0bec5' 'Ada Lind' 'Studio North · Design'
art booklet.png 592 840 '#004d40' '#80cbc4' 'Quick Start' 'Model Q7 manual'
art poster.png 840 1188 '#311b92' '#ff6f00' 'JAZZ' 'Harbour Festival 2027'
art canvas.png 800 1000 '#33691e' '#fff176' 'Meadow' 'oil on canvas'
art can.png 1400 430 '#b71c1c' '#ff8a65' 'FIZZ' 'Blood orange · 330 ml'
shots=()
shot() { # out label args...
  local out=$1 label=$2; shift 2
  "$R" "$here/assets/library-view.preset" --size 384x384 -o "$out" --quiet "$@"
  shots+=(-label "$label" "$out")
}
shot s01.png "box 190x270x50" --shape box:190x270x50 --cover box.png
shot s02.png "box gloss, edge 6" --shape box:120x120x120,edge=6,finish=gloss --cover box.png
shot s03.png "book hard 6x9in 320 cream" --shape 'book:6x9in,pages=320,paper=cream' --cover book.png
shot s04.png "book soft, spread" --shape 'book:6x9in,pages=200,cover=soft' --cover wrap=spread.png
shot s05.png "book hard open 35" --shape 'book:6x9in,pages=320,open=35' --cover book.png
shot s06.png "dvd" --shape dvd --cover dvd.png
shot s07.png "dvd open 120 clear" --shape 'dvd:open=120,plastic=clear' --cover dvd.png
shot s08.png "bluray" --shape bluray --cover bluray.png
shot s09.png "cd jewel" --shape cd --cover cd.png
shot s10.png "card gloss corner 3" --shape 'card:corner=3,finish=gloss' --cover card.png
shot s11.png "booklet" --shape booklet --cover booklet.png
shot s12.png "poster" --shape poster --cover poster.png
shot s13.png "canvas" --shape canvas --cover canvas.png
shot s14.png "can 66x115" --shape can:66x115 --cover can.png
montage "${shots[@]}" -tile 5x -geometry 384x384+4+4 -pointsize 16 -background white -font DejaVu-Sans "$out"
echo "$out"

#!/usr/bin/env bash
# Renders the SVG art in tools/art/ into the committed pictures: page/pets/<pet>/<layer>.png,
# the application icons in icons/ and the overview sheet docs/pets.png.
# Needs rsvg-convert (librsvg2-bin), ImageMagick and python3; a normal build needs none of them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
art=$root/tools/art
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each pet's SVG holds #body and #head, and in the head one .face group per expression;
# a stylesheet per layer shows only what that layer needs, so all layers share one canvas.
layer_css() {
    case $1 in
        body) echo '#head { display: none; }' ;;
        head1) echo '#body { display: none; } .face { display: none; } #rest { display: inline; }' ;;
        head2) echo '#body { display: none; } .face { display: none; } #poked { display: inline; }' ;;
        head3) echo '#body { display: none; } .face { display: none; } #blink { display: inline; }' ;;
        head4) echo '#body { display: none; } .face { display: none; } #happy { display: inline; }' ;;
    esac
}

sheet_rows=()
for pet in nubbly mint mochi; do
    mkdir -p "$root/page/pets/$pet"
    for layer in body head1 head2 head3 head4; do
        layer_css "$layer" >"$work/$layer.css"
        rsvg-convert -w 520 -h 520 -s "$work/$layer.css" "$art/$pet.svg" \
            -o "$root/page/pets/$pet/$layer.png"
    done
    python3 "$root/tools/png_clean.py" "$root"/page/pets/"$pet"/*.png
    row=()
    for head in head1 head2 head3 head4; do
        convert "$root/page/pets/$pet/body.png" "$root/page/pets/$pet/$head.png" -composite \
            "$work/$pet-$head.png"
        row+=("$work/$pet-$head.png")
    done
    convert "${row[@]}" +append +repage "$work/$pet-row.png"
    sheet_rows+=("$work/$pet-row.png")
done

mkdir -p "$root/docs"
convert "${sheet_rows[@]}" -append +repage -resize 50% -background '#dde8f2' -flatten \
    -strip "$root/docs/pets.png"

mkdir -p "$root/icons"
for size in 16 24 32 48 64 128; do
    rsvg-convert -w "$size" -h "$size" "$art/icon.svg" -o "$root/icons/${size}x${size}.png"
done
rsvg-convert -w 256 -h 256 "$art/icon.svg" -o "$root/icons/128x128@2x.png"
python3 "$root/tools/png_clean.py" "$root"/icons/*.png
python3 "$root/tools/make_ico.py" "$root/icons/icon.ico" \
    "$root"/icons/{16x16,24x24,32x32,48x48,64x64}.png "$root/icons/128x128@2x.png"

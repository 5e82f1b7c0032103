#!/bin/sh
# Regenerates every image, sprite sheet and sound under res/ and checks that
# each file of tools/asset-list.txt and each frame of tools/frame-list.txt is
# there.  Needs (Debian): python3-pil, sox, libsox-fmt-mp3, lame, espeak-ng,
# fonts-wqy-zenhei, fonts-dejavu-core.  Run from anywhere:
#     tools/make_assets.sh            # images and sounds
#     tools/make_assets.sh images     # images only
#     tools/make_assets.sh sounds     # sounds only
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
res="$root/res"
py=/usr/bin/python3   # Debian's interpreter, the one python3-pil installs into
export PYTHONDONTWRITEBYTECODE=1
what=${1:-all}

cd "$here"
if [ "$what" = all ] || [ "$what" = images ]; then
    "$py" gen_cards.py "$res"
    "$py" gen_ui.py "$res"
    "$py" gen_hall.py "$res"
    "$py" gen_faces.py "$res"
    "$py" gen_anim_images.py "$res"
fi
if [ "$what" = all ] || [ "$what" = sounds ]; then
    "$py" gen_sounds.py "$res"
fi
"$py" check_assets.py "$res"
